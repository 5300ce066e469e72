// The link of `test --demo` in memory speaks the serial handshake: an answer after ACK, after an
// ACK and a pause, after NAK and ENQ; silence and a stopped drive end in the read timeout.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "linkor/errors.h"
#include "linkor/frame_build.h"
#include "memory_link.h"

namespace {

namespace err = linkor::err;

// `faults` is spliced in as raw JSON, so it must be a whole array, "[]" for none. A parse error
// fails the test but still returns a default scenario, so the caller runs on.
fnemu::Scenario WithFaults(const std::string& faults) {
    std::string error;
    auto s = fnemu::ParseScenario(R"({"registrations": [{"document": 1}], "faults": )" + faults +
                                      "}",
                                  &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : fnemu::Scenario{};
}

// The defaults differ from success: an output that CommandExec leaves unset cannot pass a check
// for 0.
struct Exchange {
    short rc = -1;
    uchar code = 0xFF;
    ushort len = 0;
};

// Sends `command` with no data. The answer's bytes are dropped on return; only the result, the
// code and the length reach the test.
Exchange Ask(tavrel::cli::MemoryLink& link, uchar command) {
    const auto frame = linkor::frame::Build(command, {});
    std::array<uchar, linkor::frame::kAnswerBufSize> answer{};
    Exchange e;
    e.rc = link.CommandExec(1, 1, e.code, e.len, frame, answer);
    return e;
}

TEST(MemoryLink, CollectsTheAnswerWhateverHandshakeComesFirst) {
    struct Case {
        const char* faults;
    };
    for (const Case c : {Case{"[]"}, Case{R"([{"kind": "nak", "times": 2}])"},
                         Case{R"([{"kind": "ackPause", "ms": 300, "times": 1}])"}}) {
        // Declared before the link, the drive is destroyed after it.
        fnemu::VirtualDrive drive(WithFaults(c.faults), {.zeroDelay = true});
        tavrel::cli::MemoryLink link(drive.StartInMemory(), 1);
        const Exchange e = Ask(link, 0x30);
        EXPECT_EQ(e.rc, 0) << c.faults;
        EXPECT_EQ(link.GetErrCode(), 0) << c.faults;
        EXPECT_EQ(e.code, 0) << c.faults;  // the drive's answer code: done
        EXPECT_GT(e.len, linkor::frame::kOverhead) << c.faults;
        // One Ask must leave one recorded command, even when two NAKs come first.
        EXPECT_EQ(drive.ReceivedCommands().size(), 1u) << c.faults;
    }
}

TEST(MemoryLink, SilenceAndAStoppedDriveEndInTheTimeout) {
    // The fault is tied to 0x30, the command asked below; change both together.
    fnemu::VirtualDrive silent(WithFaults(R"([{"kind": "silence", "command": "0x30"}])"),
                               {.zeroDelay = true});
    tavrel::cli::MemoryLink quiet(silent.StartInMemory(), 1);
    EXPECT_EQ(Ask(quiet, 0x30).rc, short(err::kTimeout));

    fnemu::VirtualDrive stopped(WithFaults("[]"), {.zeroDelay = true});
    tavrel::cli::MemoryLink gone(stopped.StartInMemory(), 1);
    // Stopped only after the link is built and with no faults set, so the timeout comes from the
    // stop alone.
    stopped.Stop();
    EXPECT_EQ(Ask(gone, 0x30).rc, short(err::kTimeout));
    EXPECT_EQ(gone.GetErrCode(), err::kTimeout);
}

}  // namespace
