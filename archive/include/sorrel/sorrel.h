/* Sorrel: downloads a fiscal drive's archive or its marking notifications into files, in worker
 * threads, and turns such files back into readable text. A plain C interface for any program.
 *
 * Families:
 *   FNA_*  archive download sessions and archive file parsing;
 *   FNM_*  marking notification download sessions and notification file parsing.
 * At most one download session (of either family) and one parse exist at a time. The session
 * functions of both families act on the one session; use the family that opened it.
 *
 * Results: every function returns one of the SORREL_* codes below; nothing else is reported and
 * nothing is thrown. The texts of the codes are given by FNA_GetLastError / FNM_GetLastError /
 * FNA_GetParseState's companions; all texts are UTF-8.
 *
 * Ports: "COMn" (any letter case; /dev/ttyS(n-1) on Linux) or a device path containing '/'.
 *
 * Thread safety: every function may be called from any thread; the functions serialise on one
 * library lock. Abort and close functions hold it while they wait for a worker to end, so other
 * calls wait too. Progress and state are read without disturbing a running worker.
 */
#ifndef SORREL_SORREL_H
#define SORREL_SORREL_H

#include <stdint.h>

#if defined(_WIN32)
#define SORREL_API __declspec(dllexport)
#else
#define SORREL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result and state codes. */
enum {
    SORREL_OK = 0,               /* "Операция выполнена успешно" */
    SORREL_NO_SESSION = 1,       /* no open session (or parse); a session could not be created */
    SORREL_SESSION_OPEN = 2,     /* not possible while a session (or parse) is open or running */
    SORREL_BAD_ARGUMENTS = 3,    /* invalid arguments */
    SORREL_PORT_ERROR = 4,       /* the port could not be opened */
    SORREL_DRIVE_CHANGED = 5,    /* another drive is connected now: close and reopen */
    SORREL_DRIVE_FATAL = 6,      /* the drive failed, or its archive is broken */
    SORREL_FILE_ERROR = 7,       /* a file could not be opened, created, read or written */
    SORREL_ABORTED = 8,          /* aborted by the caller */
    SORREL_BAD_DRIVE_STATE = 10, /* notification sessions: the drive's state forbids it */
    SORREL_NO_MORE_DATA = 11     /* the normal end of a complete download */
};

#pragma pack(push, 1)
/* Drive data read when a session opens (60 bytes, little-endian). Texts NUL-terminated. */
typedef struct SessionInfo {
    uint8_t Phase;           /* life phase byte */
    char FnNumber[17];       /* drive number, 16 characters, trailing blanks removed */
    char KktRegNumber[21];   /* register's registration number (last registration) */
    char OfdInn[13];         /* operator's taxpayer number (last registration, tag 1017) */
    uint32_t LastDocNumber;  /* number of the last fiscal document */
    uint32_t FirstQueuedDoc; /* first document awaiting the operator's confirmation; 0 none */
} SessionInfo;

/* Notification status read when a notification session opens (16 bytes). */
typedef struct McInfo {
    uint32_t Count; /* number of notifications held */
    uint32_t First; /* number of the first notification */
    uint32_t Third; /* third and fourth fields of the drive's notification status */
    uint32_t Fourth;
} McInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SessionInfo) == 60, "SessionInfo is 60 bytes");
static_assert(sizeof(McInfo) == 16, "McInfo is 16 bytes");
#else
_Static_assert(sizeof(SessionInfo) == 60, "SessionInfo is 60 bytes");
_Static_assert(sizeof(McInfo) == 16, "McInfo is 16 bytes");
#endif

/* ---- Archive download sessions ------------------------------------------------------------ */

/* Opens a session on `port`, connects to the drive and reads its data into *info.
 * 3: port or appText null or empty, port not "COMn" nor a path, info null;
 * 2: a session exists already (it is left untouched);
 * 1: the session could not be created (this build has no download worker, or it failed);
 * otherwise the new session's state: 0, 4 (port not opened) or 6 (drive not read). A session
 * that failed to open stays open: read its message, then close it. */
SORREL_API int32_t FNA_Open_Session(const char* port, const char* appText, SessionInfo* info);

/* Aborts a running download, waits for it, and closes the session. 1: no session; else 0. */
SORREL_API int32_t FNA_Close_Session(void);

/* What a download appends to its file name while it runs, and what the file of a download that
 * failed or was aborted keeps: "F.fnc.partial". A download that completes renames its file to
 * fileName, replacing a file of that name; a caller that must not lose an earlier file checks
 * for it (and asks) before it starts the download. A device or other special file named as
 * fileName is written in place. */
#define SORREL_PARTIAL_SUFFIX ".partial"

/* Starts downloading documents first .. first+count-1 into fileName: written as
 * fileName SORREL_PARTIAL_SUFFIX (created or truncated), renamed to fileName on state 11.
 * 3: first is 0, fileName null, empty or longer than 255 bytes, or count above the drive's last
 *    document number;
 * 1: no session; 2: the download is running or has already run (a second one needs a new
 *    session), or the session is a notification session;
 * 5: the drive connected now is not the one the session opened;
 * 7: the partial file could not be created; 11: the download already ended complete (count 0);
 * 0: started; poll FNA_GetState. count 0 writes the header only. */
SORREL_API int32_t FNA_Start_Downloading(uint32_t first, uint32_t count, const char* fileName);
/* The same; a document that cannot be formed is replaced by an error record. */
SORREL_API int32_t FNA_Start_DownloadingEx(uint32_t first, uint32_t count, const char* fileName);

/* ---- Resumable archive downloads ---------------------------------------------------------- */

/* A resumable download keeps a checkpoint beside its partial file, fileName SORREL_PARTIAL_SUFFIX
 * SORREL_CHECKPOINT_SUFFIX ("F.fnc.partial.checkpoint"): which drive and which download it is,
 * and how far it got (brought up to date at least once a second, and when the download stops).
 * Started again into the same fileName, a download that stopped (link lost, power, abort)
 * continues where its checkpoint says: the partial file is checked against the checkpoint
 * (header, every record's framing, the CRC of what was written), anything after the checkpoint
 * (a record cut short) is cut off, and only the documents still missing are read. The finished
 * file is byte for byte the file of one uninterrupted download. A checkpoint of another drive,
 * of another range or variant, of a drive that has made documents since, or one that does not
 * check out is never continued: its partial file is renamed to the first free
 * fileName SORREL_PARTIAL_SUFFIX ".1", ".2", ... and the download starts afresh. The checkpoint is
 * removed once the file has its name. */
#define SORREL_CHECKPOINT_SUFFIX ".checkpoint"

/* options of FNA_Start_Resumable */
#define SORREL_OPTION_ERROR_RECORDS 1u /* as FNA_Start_DownloadingEx */
/* Whole documents: each document's record is the drive's own TLV of it (items, quantities, VAT
 * and all, read with the drive's document-TLV commands), with what its summary adds (the
 * operator's confirmation); readers take it as they take a summary record. One exchange with
 * the drive per field of each document (a dozen for a receipt, one more per item), where a plain
 * download takes one or two per document, or a fraction of one where the archive is read as raw
 * memory. A document whose TLV cannot be read keeps its summary record
 * and the error log says so. A checkpoint of a plain download is never continued as a whole
 * one, nor the other way round (SORREL_RESUME_OTHER_REQUEST). */
#define SORREL_OPTION_FULL_DOCUMENTS 2u

/* How a resumable download began (ResumeInfo.Outcome). */
enum {
    SORREL_RESUME_NONE = 0,          /* no earlier download into this file: started afresh */
    SORREL_RESUME_CONTINUED = 1,     /* continued from its checkpoint */
    SORREL_RESUME_OTHER_DRIVE = 2,   /* refused: the checkpoint is another drive's */
    SORREL_RESUME_DRIVE_CHANGED = 3, /* refused: the drive has made documents (or a registration)
                                        since */
    SORREL_RESUME_OTHER_REQUEST = 4, /* refused: another range, variant or program version */
    SORREL_RESUME_DAMAGED = 5        /* refused: no checkpoint, or it or the file does not check */
};

#pragma pack(push, 1)
typedef struct ResumeInfo {
    uint32_t Outcome;      /* SORREL_RESUME_* */
    uint32_t FromDocument; /* continued: the first document this download reads */
    uint32_t LastDocument; /* continued: the last document asked for (first + count - 1) */
    char OtherDrive[17];   /* SORREL_RESUME_OTHER_DRIVE: that drive's number */
    char KeptAs[272];      /* refused: the name the earlier partial file now has (UTF-8); empty
                              when there was none */
} ResumeInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ResumeInfo) == 301, "ResumeInfo is 301 bytes");
#else
_Static_assert(sizeof(ResumeInfo) == 301, "ResumeInfo is 301 bytes");
#endif

/* As FNA_Start_Downloading (and FNA_Start_DownloadingEx with SORREL_OPTION_ERROR_RECORDS), and
 * resumable: continues a download into fileName that stopped, as above. 3 also for unknown
 * options; 7 also when an earlier partial file cannot be checked or renamed. The outcome is
 * read with FNA_GetResume once this returns. A special file (a device) is written in place,
 * without a checkpoint. */
SORREL_API int32_t FNA_Start_Resumable(uint32_t first, uint32_t count, const char* fileName,
                                       uint32_t options);

/* *info := how the session's download began (all zero before a resumable start, or for other
 * starts); when text is not null, the outcome in words for the technician (UTF-8, at most
 * size-1 bytes and a NUL), e.g. "продолжаю с документа 201 из 320"; empty for
 * SORREL_RESUME_NONE. 3: info null, or text given with size 0; 1: no session; else 0. */
SORREL_API int32_t FNA_GetResume(ResumeInfo* info, char* text, uint16_t size);

/* Before the start of an archive session's download: *first := the number of the first
 * document of the drive's last `shifts` shifts (the opening of the first of them), 1 when the
 * drive has no more shifts than that; a download from *first to the last document then holds
 * those shifts. Reads one document summary for each document of those shifts, backwards.
 * 3: shifts 0 or first null; 1: no session; 2: the download has started, or a notification
 * session; 6: the drive could not be read (the session stays usable); the session's state when
 * its opening failed (4, 6); else 0. */
SORREL_API int32_t FNA_FirstOfShifts(uint32_t shifts, uint32_t* first);

/* Requests an abort and waits until a running download has ended. 1: no session; else 0. */
SORREL_API int32_t FNA_Abort_Downloading(void);

/* 1: no session; 3: progress null; else *progress := number of the last document written and
 * the result is the session's state (0 while all is well, or a final state 6, 7, 8, 11). */
SORREL_API int32_t FNA_GetState(uint32_t* progress);

/* Writes the message of the session's state into buf (at most size-1 bytes and a NUL, cut at a
 * whole UTF-8 character); a state without text leaves buf unchanged. 3: buf null or size 0;
 * 1: no session; else the state. */
SORREL_API int32_t FNA_GetLastError(char* buf, uint16_t size);

/* 1: a session exists and its error log is empty; 0: the log holds text, or no session. */
SORREL_API int32_t FNA_GetErrResult(void);

/* Copies the session's error log (lines ending in LF CR) into buf: at most size-10 bytes (whole
 * characters), then "  ..." when the log was longer, then a NUL. 3: buf null or size 10 or less;
 * 1: no session; else 0. */
SORREL_API int32_t FNA_GetErrorEx(char* buf, uint16_t size);

/* ---- Notification download sessions ------------------------------------------------------- */

/* As FNA_Open_Session; mcInfo may be null. The state after opening may also be 10. */
SORREL_API int32_t FNM_Open_Session(const char* port, const char* appText, SessionInfo* info,
                                    McInfo* mcInfo);
SORREL_API int32_t FNM_Close_Session(void);
/* Downloads every notification into fileName SORREL_PARTIAL_SUFFIX, verifies the file, renames
 * it to fileName once the drive's status agrees with it, then confirms them to the drive. 3:
 * fileName null, empty or longer than 255 bytes; 1, 2 (also: an archive session), 5, 7 as
 * FNA_Start_Downloading; 0 started. */
SORREL_API int32_t FNM_Start_Downloading(const char* fileName);
SORREL_API int32_t FNM_Abort_Downloading(void);
/* As FNA_GetState; progress is the number of the last notification written. */
SORREL_API int32_t FNM_GetState(uint32_t* progress);
/* As FNA_GetLastError, with the notification session texts (10 and 11 have none). */
SORREL_API int32_t FNM_GetLastError(char* buf, uint16_t size);

/* ---- Parsing files to text ---------------------------------------------------------------- */

/* Starts converting the archive file srcFile into the text file textFile (UTF-8, created or
 * truncated); *fileSize := the source's size in bytes.
 * 3: an argument null or empty; 2: a parse is open (close it first);
 * 1: the data file "FN_install.xml" is neither in the current folder nor beside the libraries,
 *    or srcFile or textFile cannot be opened;
 * 7: the file is shorter than the 358-byte archive header (or 4 GiB or more);
 * 0: started; poll FNA_GetParseState.
 * A start refused with 1 or 7 holds the parse slot like a started parse: FNA_GetParseState
 * returns that code (consumed 0) until FNA_Close_Parse frees the slot. */
SORREL_API int32_t FNA_Start_Parse(const char* srcFile, const char* textFile, uint32_t* fileSize);

/* 1: no parse; 3: consumed null; else *consumed := bytes of the source consumed and the result
 * is the parse state: 0 while running or done, 7 when the source could not be read, 8 aborted.
 * The parse has ended when the state is not 0 or *consumed equals the file size: consumed
 * reaches the size only after the text file is complete and closed. */
SORREL_API int32_t FNA_GetParseState(uint32_t* consumed);
/* Requests an abort and waits for the parse to end (after the current record). 1: no parse;
 * else 0. */
SORREL_API int32_t FNA_Abort_Parse(void);
/* Aborts a running parse and waits, then frees it; a new parse may start. 1: no parse; else 0. */
SORREL_API int32_t FNA_Close_Parse(void);

/* The same for notification files (375-byte header); a file of 375 bytes or less gives 7. */
SORREL_API int32_t FNM_Start_Parse(const char* srcFile, const char* textFile, uint32_t* fileSize);
SORREL_API int32_t FNM_GetParseState(uint32_t* consumed);
SORREL_API int32_t FNM_Abort_Parse(void);
SORREL_API int32_t FNM_Close_Parse(void);

#ifdef __cplusplus
}
#endif

#endif /* SORREL_SORREL_H */
