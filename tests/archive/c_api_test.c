/* Sorrel's interface as a C program sees it: the header compiles as C, the records have their
 * sizes, and the argument checks answer without a session or a parse. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "sorrel/sorrel.h"

static int failures = 0;

#define EXPECT_EQ(expected, actual)                                                                \
    do {                                                                                           \
        long e_ = (long)(expected), a_ = (long)(actual);                                           \
        if (e_ != a_) {                                                                            \
            fprintf(stderr, "%s:%d: %s: expected %ld, got %ld\n", __FILE__, __LINE__, #actual, e_, \
                    a_);                                                                           \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

int main(void) {
    SessionInfo info;
    McInfo mc;
    ResumeInfo resume;
    char buf[64] = "unchanged";
    uint32_t n = 0;

    EXPECT_EQ(60, sizeof(SessionInfo));
    EXPECT_EQ(52, offsetof(SessionInfo, LastDocNumber));
    EXPECT_EQ(16, sizeof(McInfo));
    EXPECT_EQ(301, sizeof(ResumeInfo));
    EXPECT_EQ(29, offsetof(ResumeInfo, KeptAs));

    /* Arguments first, then the session. */
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Open_Session(NULL, "app", &info));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Open_Session("COM1", "", &info));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Open_Session("COM1", "app", NULL));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNM_Open_Session("", "app", &info, &mc));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Start_Downloading(0, 1, "a.fnc"));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Start_DownloadingEx(1, 1, NULL));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Start_Resumable(0, 1, "a.fnc", 0));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Start_Resumable(1, 1, "a.fnc", 4u));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_FirstOfShifts(0, &n));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_FirstOfShifts(1, NULL));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_GetResume(NULL, buf, sizeof buf));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_GetResume(&resume, buf, 0));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNM_Start_Downloading(""));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_GetLastError(NULL, 10));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_GetLastError(buf, 0));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_GetErrorEx(buf, 10));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNA_Start_Parse("a", NULL, &n));
    EXPECT_EQ(SORREL_BAD_ARGUMENTS, FNM_Start_Parse("a", "b", NULL));

    EXPECT_EQ(SORREL_NO_SESSION, FNA_Close_Session());
    EXPECT_EQ(SORREL_NO_SESSION, FNM_Close_Session());
    EXPECT_EQ(SORREL_NO_SESSION, FNA_Start_Downloading(1, 1, "a.fnc"));
    EXPECT_EQ(SORREL_NO_SESSION,
              FNA_Start_Resumable(1, 1, "a.fnc", SORREL_OPTION_ERROR_RECORDS));
    EXPECT_EQ(SORREL_NO_SESSION,
              FNA_Start_Resumable(1, 1, "a.fnc",
                                  SORREL_OPTION_ERROR_RECORDS | SORREL_OPTION_FULL_DOCUMENTS));
    EXPECT_EQ(SORREL_NO_SESSION, FNA_FirstOfShifts(2, &n));
    EXPECT_EQ(SORREL_NO_SESSION, FNA_GetResume(&resume, NULL, 0));
    EXPECT_EQ(SORREL_NO_SESSION, FNA_Abort_Downloading());
    EXPECT_EQ(SORREL_NO_SESSION, FNA_GetState(&n));
    EXPECT_EQ(SORREL_NO_SESSION, FNM_GetState(NULL));
    EXPECT_EQ(SORREL_NO_SESSION, FNA_GetLastError(buf, sizeof buf));
    EXPECT_EQ(SORREL_NO_SESSION, FNM_GetLastError(buf, sizeof buf));
    EXPECT_EQ(SORREL_NO_SESSION, FNA_GetErrorEx(buf, sizeof buf));
    EXPECT_EQ(0, FNA_GetErrResult());
    EXPECT_EQ(0, strcmp(buf, "unchanged"));

    EXPECT_EQ(SORREL_NO_SESSION, FNA_GetParseState(&n));
    EXPECT_EQ(SORREL_NO_SESSION, FNM_Abort_Parse());
    EXPECT_EQ(SORREL_NO_SESSION, FNA_Close_Parse());

    if (failures == 0) printf("sorrel C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
