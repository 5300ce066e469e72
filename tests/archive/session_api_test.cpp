// The session functions of Sorrel's C interface over a scripted download worker: argument and
// session checks, states and their messages, the error log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "messages.h"
#include "session_worker.h"
#include "sorrel/sorrel.h"

namespace {

using sorrel::Family;

// What the scripted worker does; set by each test before opening.
struct Script {
    // Becomes the worker's state on construction, and with it the result of the open call;
    // anything but 0 plays a failed opening.
    std::int32_t openState = 0;
    // The upper limit for the documents that a start may ask for.
    std::uint32_t lastDoc = 100;
    bool sameDrive = true;
    // Called from Execute(). When empty, the worker ends at once and its state stays as it was.
    // Writing class before the name declares FakeWorker here, ahead of its definition, which in
    // turn needs Script.
    std::function<void(class FakeWorker&)> execute;
    std::string port;  // as the factory saw it
    Family family = Family::Archive;
    sorrel::DownloadRequest request;
};
// Carries data both ways between a test and its worker. The test sets openState, lastDoc,
// sameDrive and execute; the factory writes back port and family, and the worker writes request.
// Nothing locks it, so execute must be set before the download starts and request read only after
// the start call has returned.
Script script;

class FakeWorker final : public sorrel::TSaveThread {
public:
    explicit FakeWorker(Family family) : TSaveThread(family) {
        info_.Phase = 3;
        // FnNumber has to hold the 16 digits and the terminating zero.
        std::strcpy(info_.FnNumber, "9999078900012345");
        info_.LastDocNumber = script.lastDoc;
        mc_.Count = 7;
        // Set during construction, so the open call finds the result as soon as the factory
        // returns.
        SetState(script.openState);
    }
    std::int32_t CheckSameDrive() override {
        // Read when a download is started, not at opening, so a test can switch sameDrive in the
        // middle of a session.
        return script.sameDrive ? SORREL_OK : SORREL_DRIVE_CHANGED;
    }
    // For the scripts.
    using TSaveThread::AbortRequested;
    using TSaveThread::AppendLog;
    using TSaveThread::SetDriveErrorName;
    using TSaveThread::SetFileError;
    using TSaveThread::SetProgress;
    using TSaveThread::SetState;
    using TSaveThread::SignalUnderWay;

private:
    void Execute() override {
        // Copied before the script runs, so a test can read the request while the script is still
        // going.
        script.request = request_;
        if (script.execute) script.execute(*this);
    }
};

// Runs until aborted, like a long download.
void RunUntilAborted(FakeWorker& w) {
    // Goes before the signal, so a test sees progress 5 as soon as the start call has returned.
    w.SetProgress(5);
    // Lets the start call return while the worker is still running. Scripts that end by themselves
    // do without it, because the start also returns when the worker ends.
    w.SignalUnderWay();
    while (!w.AbortRequested()) std::this_thread::yield();
    w.SetState(SORREL_ABORTED);
}

class SessionApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what the previous test set or recorded, before a new factory can write to it.
        script = Script{};
        sorrel::SetSessionFactory([](Family family, const sorrel::SessionParams& params) {
            script.port = params.port;
            script.family = family;
            return std::make_unique<FakeWorker>(family);
        });
    }
    void TearDown() override {
        // Must come first: it stops a worker that is still using script and frees the session for
        // the next test. The archive function closes a notification session as well.
        FNA_Close_Session();
        sorrel::SetSessionFactory(nullptr);
    }
    SessionInfo info{};
    McInfo mc{};
    uint32_t progress = 0;
};

std::string LastError(int32_t (*get)(char*, uint16_t), uint16_t size, int32_t* result = nullptr) {
    // The filler shows what the call wrote. If it wrote nothing, there is no terminating zero to
    // find, and the whole string of # characters comes back.
    std::string buf(size, '#');
    int32_t r = get(buf.data(), size);
    if (result != nullptr) *result = r;
    return buf.substr(0, buf.find('\0'));
}

TEST(SessionFactory, WithoutDownloadWorkersNoSessionOpens) {
    sorrel::SetSessionFactory([](Family, const sorrel::SessionParams&) { return nullptr; });
    SessionInfo info{};
    EXPECT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_NO_SESSION);
    EXPECT_EQ(FNM_Open_Session("/dev/null", "app", &info, nullptr), SORREL_NO_SESSION);
    // With no worker there is no session to close, unlike an opening that failed on the port,
    // which has to be closed.
    EXPECT_EQ(FNA_Close_Session(), SORREL_NO_SESSION);
    sorrel::SetSessionFactory(nullptr);
}

TEST_F(SessionApi, OpenChecksArgumentsAndPortNames) {
    EXPECT_EQ(FNA_Open_Session("COM1", nullptr, &info), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Open_Session("ttyS0", "app", &info), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Open_Session("COM", "app", &info), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Open_Session("COM0", "app", &info), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Open_Session("COM3x", "app", &info), SORREL_BAD_ARGUMENTS);
    // None of the refused opens above took the session, so this one succeeds without a close in
    // between.
    ASSERT_EQ(FNA_Open_Session("com3", "app", &info), SORREL_OK);
    EXPECT_EQ(script.port, "COM3");  // the same port as "COM3"
    EXPECT_EQ(script.family, Family::Archive);
    EXPECT_STREQ(info.FnNumber, "9999078900012345");
    EXPECT_EQ(FNA_Close_Session(), SORREL_OK);
    // A path is passed on as written. Nothing needs to exist there, because the fake worker opens
    // no port.
    ASSERT_EQ(FNM_Open_Session("/dev/pts/5", "app", &info, &mc), SORREL_OK);
    EXPECT_EQ(script.port, "/dev/pts/5");
    EXPECT_EQ(script.family, Family::Notification);
    EXPECT_EQ(mc.Count, 7u);
}

TEST_F(SessionApi, SecondOpenLeavesTheFirstSessionAlone) {
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    SessionInfo other{};
    EXPECT_EQ(FNA_Open_Session("COM2", "app", &other), SORREL_SESSION_OPEN);
    EXPECT_EQ(FNM_Open_Session("COM2", "app", &other, nullptr), SORREL_SESSION_OPEN);
    // Still the first port, so the refused opens did not get as far as the factory.
    EXPECT_EQ(script.port, "COM1");
    // A refused open leaves the caller's structure untouched.
    EXPECT_EQ(other.FnNumber[0], '\0');
    EXPECT_EQ(FNA_GetState(&progress), SORREL_OK);
}

TEST_F(SessionApi, FailedOpenStaysOpenWithItsMessage) {
    script.openState = SORREL_PORT_ERROR;
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_PORT_ERROR);
    int32_t result = 0;
    EXPECT_EQ(LastError(FNA_GetLastError, 200, &result), "Ошибка открытия коммуникационного порта");
    EXPECT_EQ(result, SORREL_PORT_ERROR);
    // A 10-byte buffer holds 9 bytes: whole characters only (Cyrillic letters are 2 bytes).
    EXPECT_EQ(LastError(FNA_GetLastError, 10), "Ошиб");
    // A session whose opening failed still counts as open: it keeps the message available and has
    // to be closed.
    EXPECT_EQ(FNA_Close_Session(), SORREL_OK);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_NO_SESSION);
}

TEST_F(SessionApi, GetStateChecksSessionThenPointer) {
    // Both errors apply here, and the missing session is the one reported.
    EXPECT_EQ(FNA_GetState(nullptr), SORREL_NO_SESSION);
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    EXPECT_EQ(FNA_GetState(nullptr), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNM_GetState(nullptr), SORREL_BAD_ARGUMENTS);
}

TEST_F(SessionApi, StartChecksInOrder) {
    EXPECT_EQ(FNA_Start_Downloading(1, 1, "a.fnc"), SORREL_NO_SESSION);
    script.lastDoc = 100;
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    EXPECT_EQ(FNA_Start_Downloading(0, 1, "a.fnc"), SORREL_BAD_ARGUMENTS);
    // 101 lies past the last document, 100. The call with 1 and 100 below passes this check and
    // gets as far as comparing the drive.
    EXPECT_EQ(FNA_Start_Downloading(1, 101, "a.fnc"), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Downloading(1, 1, ""), SORREL_BAD_ARGUMENTS);
    // 256 characters are one too many for a file name; CountZeroEndsCompleteAtOnce shows that 255
    // are accepted.
    EXPECT_EQ(FNA_Start_Downloading(1, 1, std::string(256, 'a').c_str()), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNM_Start_Downloading("mc.bin"), SORREL_SESSION_OPEN);  // an archive session
    script.sameDrive = false;
    EXPECT_EQ(FNA_Start_Downloading(1, 100, "a.fnc"), SORREL_DRIVE_CHANGED);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_OK);  // left unstarted
}

TEST_F(SessionApi, CountZeroEndsCompleteAtOnce) {
    // Ends without signalling, so the start call waits for the worker's end and returns its final
    // state.
    script.execute = [](FakeWorker& w) { w.SetState(SORREL_NO_MORE_DATA); };
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    EXPECT_EQ(FNA_Start_DownloadingEx(7, 0, std::string(255, 'a').c_str()), SORREL_NO_MORE_DATA);
    // The request reaches the worker with the caller's numbers unchanged, although a count of 0
    // leaves nothing to read.
    EXPECT_EQ(script.request.first, 7u);
    EXPECT_EQ(script.request.count, 0u);
    EXPECT_TRUE(script.request.errorRecords);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_NO_MORE_DATA);
    int32_t result = 0;
    EXPECT_EQ(LastError(FNA_GetLastError, 100, &result), "Нет данных для чтения");
    EXPECT_EQ(result, SORREL_NO_MORE_DATA);
    // A worker runs once.
    EXPECT_EQ(FNA_Start_Downloading(1, 0, "b.fnc"), SORREL_SESSION_OPEN);
}

TEST_F(SessionApi, FileThatCannotBeCreatedIsReportedAtStart) {
    script.execute = [](FakeWorker& w) {
        // The error number is stored before the state, so that whoever sees SORREL_FILE_ERROR
        // already finds the number for its message.
        w.SetFileError(13);
        w.SetState(SORREL_FILE_ERROR);
    };
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    // The path is never opened; the script alone causes this error, and 13 is the number the
    // message must end in.
    EXPECT_EQ(FNA_Start_Downloading(1, 5, "/no/such/a.fnc"), SORREL_FILE_ERROR);
    EXPECT_EQ(LastError(FNA_GetLastError, 100), "Ошибка при работе с файлом - 13");
}

TEST_F(SessionApi, RunningDownloadPollsAbortsAndCloses) {
    script.execute = RunUntilAborted;
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    ASSERT_EQ(FNA_Start_Downloading(1, 10, "a.fnc"), SORREL_OK);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_OK);
    EXPECT_EQ(progress, 5u);
    EXPECT_EQ(FNA_Start_Downloading(1, 10, "a.fnc"), SORREL_SESSION_OPEN);
    EXPECT_EQ(FNA_Abort_Downloading(), SORREL_OK);  // waits for the worker
    EXPECT_EQ(FNA_GetState(&progress), SORREL_ABORTED);
    EXPECT_EQ(LastError(FNA_GetLastError, 100), "Процесс был прерван пользователем");
    EXPECT_EQ(FNA_Close_Session(), SORREL_OK);
}

TEST_F(SessionApi, CloseAbortsARunningDownload) {
    script.execute = RunUntilAborted;
    // The notification open accepts a null pointer for the marking information.
    ASSERT_EQ(FNM_Open_Session("COM1", "app", &info, nullptr), SORREL_OK);
    ASSERT_EQ(FNM_Start_Downloading("mc.bin"), SORREL_OK);
    EXPECT_EQ(script.request.fileName, "mc.bin");
    EXPECT_EQ(FNA_Start_Downloading(1, 1, "a.fnc"), SORREL_SESSION_OPEN);
    // The close has to request the abort and wait for the worker, because RunUntilAborted never
    // ends by itself.
    EXPECT_EQ(FNM_Close_Session(), SORREL_OK);
    EXPECT_EQ(FNM_GetState(&progress), SORREL_NO_SESSION);
}

TEST_F(SessionApi, AbortBeforeStartReturnsAtOnce) {
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    // Nothing is running, so there is nothing to wait for, and both families answer SORREL_OK
    // without touching the session.
    EXPECT_EQ(FNA_Abort_Downloading(), SORREL_OK);
    EXPECT_EQ(FNM_Abort_Downloading(), SORREL_OK);
}

TEST_F(SessionApi, DriveFailureNamesTheDriveError) {
    script.execute = [](FakeWorker& w) { w.SetState(SORREL_DRIVE_FATAL); };
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    // A drive failure is not reported by the start, unlike a file error or a download that is
    // complete at once; it shows only in the state and its message.
    ASSERT_EQ(FNA_Start_Downloading(1, 5, "a.fnc"), SORREL_OK);
    // Used to wait for the worker. The abort does not replace the final state the script has
    // already set.
    ASSERT_TRUE(FNA_Abort_Downloading() == SORREL_OK);  // joins
    // The script names no drive error, so this is the wording used when none was given.
    EXPECT_EQ(LastError(FNA_GetLastError, 200), "Фатальная ошибка ФН - нарушение структуры архива");
    EXPECT_EQ(LastError(FNM_GetLastError, 200), "Фатальная ошибка ФН - нарушение структуры архива");
}

TEST_F(SessionApi, NotificationTextsLeaveBufferForCodesWithoutText) {
    script.openState = SORREL_BAD_DRIVE_STATE;
    ASSERT_EQ(FNM_Open_Session("COM1", "app", &info, &mc), SORREL_BAD_DRIVE_STATE);
    int32_t result = 0;
    // All 40 filler characters are still there: not even a terminating zero was written, although
    // the code is returned.
    EXPECT_EQ(LastError(FNM_GetLastError, 40, &result), std::string(40, '#'));
    EXPECT_EQ(result, SORREL_BAD_DRIVE_STATE);
    EXPECT_EQ(LastError(FNA_GetLastError, 100), "Недопустимое состояние ФН");
}

TEST_F(SessionApi, ErrorLogIsCutWithAnEllipsis) {
    script.execute = [](FakeWorker& w) {
        w.AppendLog(std::string(98, 'e'));  // 100 bytes with LF CR
    };
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    // Gives 1 while the log is empty and 0 once it has an entry.
    EXPECT_EQ(FNA_GetErrResult(), 1);
    ASSERT_EQ(FNA_Start_Downloading(1, 5, "a.fnc"), SORREL_OK);
    // Only waits for the worker, so that the log is complete before it is read.
    FNA_Abort_Downloading();
    EXPECT_EQ(FNA_GetErrResult(), 0);
    char buf[30];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(FNA_GetErrorEx(buf, sizeof buf), SORREL_OK);
    // A log that does not fit is cut to the buffer size less 10: 30 - 10 = 20 bytes, then two
    // spaces and three dots. With the terminating zero that uses 26 of the 30 bytes.
    EXPECT_EQ(std::string(buf), std::string(20, 'e') + "  ...");
    char big[200];
    EXPECT_EQ(FNA_GetErrorEx(big, sizeof big), SORREL_OK);
    // The 100 bytes of log fit into 200, so they come back whole with the LF CR that ends the
    // entry.
    EXPECT_EQ(std::string(big), std::string(98, 'e') + "\n\r");
    // Sizes of 10 and less have no room for any of the log.
    for (uint16_t size : {0, 1, 5, 10}) EXPECT_EQ(FNA_GetErrorEx(buf, size), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_GetErrorEx(buf, 11), SORREL_OK);
    // The smallest size that works: 11 - 10 leaves one byte of the log.
    EXPECT_EQ(std::string(buf), "e  ...");
}

// The cap counts characters: Russian messages take two bytes a letter and must not fill it early.
TEST_F(SessionApi, ErrorLogStopsGrowingPast1024Characters) {
    script.execute = [](FakeWorker& w) {
        // An entry has 23 characters, one or two digits and LF CR, so 26 or 27. All 100 would make
        // 2690 characters, well past the cap.
        for (int i = 0; i < 100; ++i) w.AppendLog("Ошибка. Не найден док.-" + std::to_string(i));
    };
    ASSERT_EQ(FNA_Open_Session("COM1", "app", &info), SORREL_OK);
    ASSERT_EQ(FNA_Start_Downloading(1, 5, "a.fnc"), SORREL_OK);
    FNA_Abort_Downloading();
    // Even all 100 entries, at 44 bytes or fewer each, would fit into 8000, so a shorter result
    // comes from the log's cap and not from the buffer.
    std::vector<char> buf(8000);
    ASSERT_EQ(FNA_GetErrorEx(buf.data(), uint16_t(buf.size())), SORREL_OK);
    const std::string log(buf.data());
    std::size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so this counts
    // characters and not bytes.
    for (unsigned char c : log) characters += (c & 0xC0) != 0x80;
    EXPECT_GE(characters, 1024u);
    // The entry that crosses the cap is kept whole, so the log can grow from 1023 to 1023 + 27 =
    // 1050 characters; 30 leaves room for that.
    EXPECT_LT(characters, 1024u + 30);
    EXPECT_EQ(log.substr(log.size() - 2), "\n\r");
}

// ---- Message table ------------------------------------------------------------------------------

TEST(StateMessages, EveryColumnAsTheInterfaceWritesIt) {
    using sorrel::MessageColumn;
    using sorrel::StateMessage;
    // The expected text for one code in each column. A null pointer means the table has no text
    // there, which differs from an empty one.
    struct Case {
        int code;
        const char* archive;
        const char* notification;
        const char* parse;
    } cases[] = {
        {0, "Операция выполнена успешно", "Операция выполнена успешно",
         "Операция выполнена успешно"},
        {1, "Нет ни одной открытой сессии", "Нет ни одной открытой сессии",
         "Нет ни одной открытой сессии"},
        {2, "Операция невозможна при отрытой сесии", "Операция невозможна при отрытой сесии",
         "Операция невозможна при отрытой сесии"},
        {3, "Неверные входные параметры функции", "Неверные входные параметры функции",
         "Неверные входные параметры функции"},
        {5, "ФН был изменен, требуется закрытие и повторное открытие сеесии",
         "ФН был изменен, требуется закрытие и повторное открытие сеесии",
         "ФН был изменен, требуется закрытие и повторное открытие сеесии"},
        {6, "Фатальная ошибка ФН - Нет ответа", "Фатальная ошибка ФН - Нет ответа",
         "Фатальная ошибка ФН"},
        {7, "Ошибка при работе с файлом - 28", "Ошибка при работе с файлом - 28",
         "Ошибка при работе с файлом - 28"},
        {8, "Процесс был прерван пользователем", "Процесс был прерван пользователем",
         "Процесс был прерван пользователем"},
        {9, nullptr, nullptr, nullptr},
        {10, "Недопустимое состояние ФН", nullptr, nullptr},
        {11, "Нет данных для чтения", nullptr, nullptr},
        {12, nullptr, nullptr, nullptr},
        {-1, nullptr, nullptr, nullptr},
    };
    // Turns a missing text into a visible word, so both cases compare and print as plain strings.
    auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("<none>"); };
    for (const auto& c : cases) {
        const MessageColumn columns[] = {MessageColumn::Archive, MessageColumn::Notification,
                                         MessageColumn::Parse};
        // Must be in the same order as columns, because one index runs through both arrays.
        const char* expected[] = {c.archive, c.notification, c.parse};
        // The drive error name and 28 are passed for every code but show only where they belong:
        // the name for code 6 in the first two columns, the number for code 7 in all three. The
        // parse column gives code 6 without a name.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(text(StateMessage(columns[i], c.code, "Нет ответа", 28)),
                      expected[i] ? expected[i] : "<none>")
                << "code " << c.code << " column " << i;
    }
}

}  // namespace
