// Resumable archive downloads against the virtual drive on a real pty: the line is cut at a
// point of the download (every answer from that frame on arrives cut short, as when the cable is
// pulled), the drive is connected again, and the download run again into the same file must
// read only what is missing and end with the very file an uninterrupted download writes.
#include <algorithm>
#include <chrono>
#include <thread>

#include "arc_download_fixture.h"
#include "download_checkpoint.h"

namespace {

using namespace sorrel;
using namespace sorrel::arctest;

constexpr std::uint8_t kRead256 = 0x63, kRead1024 = 0xA6, kDocument = 0x40;

fnemu::Scenario DirectDrive() {
    return LoadScenario(std::string(TAVREL_SOURCE_DIR) +
                        "/emulator/scenarios/model_direct_reading.json");
}

// Every answer from frame `skip` on (counted from the drive's start) is cut short.
fnemu::Scenario CutAfter(fnemu::Scenario s, std::uint32_t skip) {
    return scenario_files::LineCut(std::move(s), std::nullopt, skip);
}

class ArcResume : public ArcDownload {
protected:
    void SetUp() override {
        ArcDownload::SetUp();
        // The file's own name is in its header: the uninterrupted download that the resumed one
        // is compared with writes a file of the same name, in a folder of its own.
        for (const auto* dir : {&workDir, &referenceDir}) std::filesystem::create_directory(*dir);
        file = workDir / "drive.fnc";
    }
    void TearDown() override {
        ArcDownload::TearDown();
        std::filesystem::remove_all(workDir);
        std::filesystem::remove_all(referenceDir);
    }

    // Starts a resumable download and waits for its end; the final state.
    int32_t Resumable(uint32_t first, uint32_t count, const std::filesystem::path& into) {
        const int32_t started = FNA_Start_Resumable(first, count, into.c_str(), 0);
        if (started != SORREL_OK && started != SORREL_NO_MORE_DATA) return started;
        worker_->Join();
        return FNA_GetState(&progress);
    }

    // A fresh drive on `scenario`, a session on it, and one whole resumable download into
    // `into`; the final state.
    int32_t Session(const fnemu::Scenario& scenario, const std::filesystem::path& into) {
        FNA_Close_Session();
        if (drive) drive->Stop();
        StartDrive(scenario);
        EXPECT_EQ(Open(), SORREL_OK);
        return Resumable(1, info.LastDocNumber, into);
    }

    // The uninterrupted download of `scenario`: its file, and the frames the drive received.
    std::vector<uchar> Reference(const fnemu::Scenario& scenario) {
        EXPECT_EQ(Session(scenario, referenceDir / "drive.fnc"), SORREL_NO_MORE_DATA);
        referenceFrames = drive->ReceivedCommands();
        return sorrel::testing::ReadAll(referenceDir / "drive.fnc");
    }

    ResumeInfo Resume(std::string* text = nullptr) {
        ResumeInfo r{};
        char buf[512] = {};
        EXPECT_EQ(FNA_GetResume(&r, buf, sizeof buf), SORREL_OK);
        if (text != nullptr) *text = buf;
        return r;
    }

    std::filesystem::path Partial() const { return PartialPath(file); }
    std::filesystem::path Kept(int n) const {
        return std::filesystem::path(Partial().string() + "." + std::to_string(n));
    }

    std::filesystem::path workDir = sorrel::testing::TempFile("work");
    std::filesystem::path referenceDir = sorrel::testing::TempFile("reference");
    std::vector<fnemu::ReceivedCommand> referenceFrames;
};

// Indexes (among every frame the drive received) of the frames of `code`.
std::vector<std::uint32_t> FrameIndexes(const std::vector<fnemu::ReceivedCommand>& frames,
                                        std::uint8_t code) {
    std::vector<std::uint32_t> at;
    for (std::uint32_t k = 0; k < frames.size(); ++k)
        if (frames[k].code == code) at.push_back(k);
    return at;
}

struct Way {
    const char* name;
    fnemu::Scenario (*scenario)();
    std::uint8_t readCommand;  // the command that reads the documents
};

struct CutPoint {
    const char* name;
    double at;  // where among the reading frames: 0 the first, 1 the last
};

class ArcResumeCuts : public ArcResume,
                      public ::testing::WithParamInterface<std::tuple<Way, CutPoint>> {};

TEST_P(ArcResumeCuts, ResumedFileEqualsTheUninterruptedOne) {
    const auto& [way, point] = GetParam();
    const fnemu::Scenario scenario = way.scenario();
    const std::vector<uchar> reference = Reference(scenario);
    const std::vector<std::uint32_t> reads = FrameIndexes(referenceFrames, way.readCommand);
    ASSERT_GE(reads.size(), 3u);
    const std::uint32_t cutRead = std::uint32_t(point.at * double(reads.size() - 1));

    // The line goes at that read: the download fails and leaves its partial file.
    EXPECT_EQ(Session(CutAfter(scenario, reads[cutRead]), file), SORREL_DRIVE_FATAL);
    const std::uint32_t written = progress;
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(std::filesystem::exists(Partial()));
    ASSERT_TRUE(std::filesystem::exists(CheckpointPath(file)));
    const std::size_t readsBeforeCut = Frames(*drive, way.readCommand).size();

    // Connected again and run again into the same file.
    EXPECT_EQ(Session(scenario, file), SORREL_NO_MORE_DATA);
    std::string text;
    const ResumeInfo r = Resume(&text);
    EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_CONTINUED));
    EXPECT_EQ(r.FromDocument, written + 1);
    EXPECT_EQ(r.LastDocument, 320u);
    EXPECT_EQ(text, "продолжаю с документа " + std::to_string(written + 1) + " из 320");
    EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
    EXPECT_FALSE(std::filesystem::exists(Partial()));
    EXPECT_FALSE(std::filesystem::exists(CheckpointPath(file)));

    // Only what was missing is read again.
    const auto resumedReads = Frames(*drive, way.readCommand);
    if (way.readCommand == kDocument) {
        ASSERT_EQ(resumedReads.size(), 320 - written);
        EXPECT_EQ(dokar::LoadLE32(resumedReads.front().data()), written + 1);
    } else {
        // The page reader takes up its buffer again: at most one buffer's reads more.
        const std::size_t unitsPerBuffer = way.readCommand == kRead1024 ? 4 : 16;
        EXPECT_LE(readsBeforeCut - 1 + resumedReads.size(), reads.size() + unitsPerBuffer);
        if (cutRead > 0) {
            EXPECT_LT(resumedReads.size(), reads.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ArcResumeCuts,
    ::testing::Combine(::testing::Values(Way{"Direct", DirectDrive, kDocument},
                                         Way{"Raw256",
                                             [] { return WithLayout(DefaultDrive(), 106); },
                                             kRead256},
                                         Way{"Raw1024", DefaultDrive, kRead1024}),
                       ::testing::Values(CutPoint{"BeforeTheFirstDocument", 0.0},
                                         CutPoint{"MidWay", 0.5}, CutPoint{"AtTheLast", 1.0})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A download cut mid-way, for the cases that work on its partial file.
class ArcResumeAfterCut : public ArcResume {
protected:
    std::vector<uchar> CutMidWay(const fnemu::Scenario& scenario) {
        const std::vector<uchar> reference = Reference(scenario);
        const auto reads = FrameIndexes(referenceFrames, kRead1024);
        EXPECT_EQ(Session(CutAfter(scenario, reads[reads.size() / 2]), file), SORREL_DRIVE_FATAL);
        partialBytes = sorrel::testing::ReadAll(Partial());
        EXPECT_GT(partialBytes.size(), dokar::ArchiveLayout::kSize);
        return reference;
    }
    std::vector<uchar> partialBytes;
};

TEST_F(ArcResumeAfterCut, ForeignCheckpointStartsAfreshAndKeepsTheOldFile) {
    CutMidWay(DefaultDrive());
    fnemu::Scenario other = DefaultDrive();
    other.number = "9999078900054321";
    const std::vector<uchar> otherReference = Reference(other);

    EXPECT_EQ(Session(other, file), SORREL_NO_MORE_DATA);
    std::string text;
    const ResumeInfo r = Resume(&text);
    EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_OTHER_DRIVE));
    EXPECT_STREQ(r.OtherDrive, "9999078900012345");
    EXPECT_EQ(std::filesystem::path(r.KeptAs), Kept(1));
    EXPECT_EQ(text, "Незавершенная выгрузка относится к другому ФН - 9999078900012345: она не "
                    "продолжается, выгрузка начата заново, прежний файл сохранен как " +
                        Kept(1).string());
    EXPECT_EQ(sorrel::testing::ReadAll(Kept(1)), partialBytes);
    EXPECT_EQ(sorrel::testing::ReadAll(file), otherReference);
    EXPECT_FALSE(std::filesystem::exists(CheckpointPath(file)));
}

// Whatever does not check out is never merged: the earlier file is kept, the download starts
// afresh, and what it writes is the uninterrupted download.
TEST_F(ArcResumeAfterCut, CheckpointThatDoesNotCheckOutIsNeverMerged) {
    // Each spoils the partial file (its bytes as the cut left them) or its checkpoint.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& partial,
                           const std::filesystem::path& checkpoint, std::vector<uchar> bytes)>
            spoil;
    };
    const Case cases[] = {
        {"record changed",
         [](const auto& partial, const auto&, auto bytes) {
             bytes[dokar::ArchiveLayout::kSize + 40] ^= 0x01;
             sorrel::testing::WriteAll(partial, bytes);
         }},
        {"file shorter than its checkpoint",
         [](const auto& partial, const auto&, auto bytes) {
             bytes.resize(bytes.size() - 10);
             sorrel::testing::WriteAll(partial, bytes);
         }},
        {"header changed",
         [](const auto& partial, const auto&, auto bytes) {
             bytes[dokar::ArchiveLayout::kAppText] ^= 0x01;
             sorrel::testing::WriteAll(partial, bytes);
         }},
        {"checkpoint damaged",
         [](const auto&, const auto& checkpoint, auto) {
             auto bytes = sorrel::testing::ReadAll(checkpoint);
             bytes[bytes.size() / 2] ^= 0x80;
             sorrel::testing::WriteAll(checkpoint, bytes);
         }},
        {"no checkpoint",
         [](const auto&, const auto& checkpoint, auto) { std::filesystem::remove(checkpoint); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uchar> reference = CutMidWay(DefaultDrive());
        k.spoil(Partial(), CheckpointPath(file), partialBytes);
        const std::vector<uchar> spoilt = sorrel::testing::ReadAll(Partial());
        EXPECT_EQ(Session(DefaultDrive(), file), SORREL_NO_MORE_DATA);
        const ResumeInfo r = Resume();
        EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_DAMAGED));
        EXPECT_EQ(std::filesystem::path(r.KeptAs), Kept(1));
        EXPECT_EQ(sorrel::testing::ReadAll(Kept(1)), spoilt);
        EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
        std::filesystem::remove(file);
        std::filesystem::remove(Kept(1));
    }
}

// Power lost while a record was being written: the file runs past its checkpoint, into a record
// cut short. That tail is dropped, never kept, and the download goes on from the checkpoint.
TEST_F(ArcResumeAfterCut, RecordCutShortAfterTheCheckpointIsDropped) {
    const std::vector<uchar> reference = CutMidWay(DefaultDrive());
    auto bytes = partialBytes;
    const std::vector<uchar> halfRecord = {0x03, 0x00, 0x40, 0x00, 0x11, 0x22, 0x33};
    bytes.insert(bytes.end(), halfRecord.begin(), halfRecord.end());
    sorrel::testing::WriteAll(Partial(), bytes);

    EXPECT_EQ(Session(DefaultDrive(), file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(Resume().Outcome, std::uint32_t(SORREL_RESUME_CONTINUED));
    EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
}

TEST_F(ArcResumeAfterCut, AnotherRangeIsAnotherDownload) {
    CutMidWay(DefaultDrive());
    FNA_Close_Session();
    drive->Stop();
    StartDrive(DefaultDrive());
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(Resumable(1, 300, file), SORREL_NO_MORE_DATA);
    const ResumeInfo r = Resume();
    EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_OTHER_REQUEST));
    EXPECT_EQ(sorrel::testing::ReadAll(Kept(1)), partialBytes);
    EXPECT_EQ(ReadArchive(file).count, 300u);
}

// The drive was used between the runs (here: one more document): the checkpoint is of the archive
// as it was.
TEST_F(ArcResumeAfterCut, DriveWithNewDocumentsIsNotContinued) {
    const fnemu::Scenario direct = DirectDrive();
    Reference(direct);
    const auto reads = FrameIndexes(referenceFrames, kDocument);
    EXPECT_EQ(Session(CutAfter(direct, reads[100]), file), SORREL_DRIVE_FATAL);
    partialBytes = sorrel::testing::ReadAll(Partial());
    fnemu::Scenario grown = direct;
    ASSERT_TRUE(grown.generator);
    grown.generator->documents = 321;
    grown.lastDocument = 321;
    EXPECT_EQ(Session(grown, file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(info.LastDocNumber, 321u);
    EXPECT_EQ(Resume().Outcome, std::uint32_t(SORREL_RESUME_DRIVE_CHANGED));
    EXPECT_EQ(sorrel::testing::ReadAll(Kept(1)), partialBytes);
    EXPECT_EQ(ReadArchive(file).records.size(), 321u);
}

// Two refusals in a row keep both earlier files, each under its own name.
TEST_F(ArcResumeAfterCut, EveryRefusedFileKeepsItsOwnName) {
    CutMidWay(DefaultDrive());
    std::filesystem::remove(CheckpointPath(file));
    const std::vector<uchar> first = partialBytes;
    // The second download is cut too, and its checkpoint lost as well.
    const auto reads = FrameIndexes(referenceFrames, kRead1024);
    EXPECT_EQ(Session(CutAfter(DefaultDrive(), reads[2]), file), SORREL_DRIVE_FATAL);
    const std::vector<uchar> second = sorrel::testing::ReadAll(Partial());
    std::filesystem::remove(CheckpointPath(file));
    EXPECT_EQ(Session(DefaultDrive(), file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(sorrel::testing::ReadAll(Kept(1)), first);
    EXPECT_EQ(sorrel::testing::ReadAll(Kept(2)), second);
    EXPECT_EQ(std::filesystem::path(Resume().KeptAs), Kept(2));
}

// An abort (Ctrl-C in the window or a batch that stops it) is a stop like any other.
TEST_F(ArcResume, AbortedDownloadResumes) {
    const std::vector<uchar> reference = Reference(DirectDrive());
    FNA_Close_Session();
    drive->Stop();
    StartDrive(DirectDrive(), /*paced=*/true);
    ASSERT_EQ(Open(), SORREL_OK);
    ASSERT_EQ(FNA_Start_Resumable(1, info.LastDocNumber, file.c_str(), 0), SORREL_OK);
    while (FNA_GetState(&progress) == SORREL_OK && progress < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(FNA_Abort_Downloading(), SORREL_OK);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_ABORTED);
    const std::uint32_t written = progress;

    EXPECT_EQ(Session(DirectDrive(), file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(Resume().FromDocument, written + 1);
    EXPECT_EQ(Frames(*drive, kDocument).size(), 320 - written);
    EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
}

// The checks that run across documents see the whole archive, the part before the stop too:
// the shift gap lies before the cut, the message comes at the end of the resumed download.
TEST_F(ArcResume, ChecksAcrossTheStopStillSpeak) {
    fnemu::Scenario s = LoadScenario(std::string(TAVREL_SOURCE_DIR) +
                                     "/emulator/scenarios/fault_shift_gap.json");
    Reference(s);
    const std::string referenceLog = ErrorLog();
    ASSERT_FALSE(referenceLog.empty());
    const auto reads = FrameIndexes(referenceFrames, kRead1024);
    EXPECT_EQ(Session(CutAfter(s, reads[reads.size() - 2]), file), SORREL_DRIVE_FATAL);
    EXPECT_EQ(Session(s, file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(Resume().Outcome, std::uint32_t(SORREL_RESUME_CONTINUED));
    EXPECT_EQ(Lines(ErrorLog(), "Была обнаружена ошибка в архиве ФН - нарушение "
                                "последовательности номеров смен "),
              1u);
}

// Callers of the plain start see the download as it always was: no checkpoint, no outcome.
TEST_F(ArcResume, PlainStartKeepsNoCheckpoint) {
    const auto reads = [&] {
        Reference(DefaultDrive());
        return FrameIndexes(referenceFrames, kRead1024);
    }();
    FNA_Close_Session();
    drive->Stop();
    StartDrive(CutAfter(DefaultDrive(), reads[3]));
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(Download(1, info.LastDocNumber), SORREL_DRIVE_FATAL);
    EXPECT_TRUE(std::filesystem::exists(Partial()));
    EXPECT_FALSE(std::filesystem::exists(CheckpointPath(file)));
    EXPECT_EQ(Resume().Outcome, std::uint32_t(SORREL_RESUME_NONE));
}

// A plain start writes its partial file afresh over a resumable one: the checkpoint of the
// earlier file goes with it, and the next resumable start does not take the new file for it.
TEST_F(ArcResumeAfterCut, PlainStartOverAResumableOneDropsItsCheckpoint) {
    const std::vector<uchar> reference = CutMidWay(DefaultDrive());
    FNA_Close_Session();
    drive->Stop();
    StartDrive(CutAfter(DefaultDrive(), FrameIndexes(referenceFrames, kRead1024)[2]));
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(Download(1, info.LastDocNumber), SORREL_DRIVE_FATAL);
    EXPECT_FALSE(std::filesystem::exists(CheckpointPath(file)));
    EXPECT_EQ(Session(DefaultDrive(), file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(Resume().Outcome, std::uint32_t(SORREL_RESUME_DAMAGED));
    EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
}

TEST(ArcCheckpoint, EncodingRoundTripsAndAnyChangedByteIsRefused) {
    Checkpoint c;
    c.identity.header.fill(0x20);
    c.identity.lastDoc = 320;
    c.identity.first = 1;
    c.identity.count = 320;
    c.identity.layout = 255;
    c.progress.nextStep = 161;
    c.progress.progress = 160;
    c.progress.fileSize = 5000000000ull;  // past 32 bits
    c.progress.crc = 0xCBF43926;
    c.progress.lastShift = 7;
    c.progress.unconfirmedPeriod = 2;
    const std::vector<uchar> bytes = EncodeCheckpoint(c);
    ASSERT_EQ(DecodeCheckpoint(bytes), c);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        auto changed = bytes;
        changed[k] ^= 0x04;
        EXPECT_FALSE(DecodeCheckpoint(changed)) << k;
    }
    EXPECT_FALSE(DecodeCheckpoint(std::span(bytes).first(bytes.size() - 1)));
}

}  // namespace
