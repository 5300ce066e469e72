// Seed corpora recorded from the virtual drive: with TAVREL_FUZZ_RECORD=DIR in the environment a
// protocol fuzz target writes its seeds (real answers of the default scenario) into DIR and
// exits instead of fuzzing. The committed corpora were made this way.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine.h"
#include "fnemu/scenario.h"

namespace fuzzseed {

// The folder to record into, or null when fuzzing.
inline const char* RecordFolder() {
    return std::getenv("TAVREL_FUZZ_RECORD");
}

// The body of LLVMFuzzerInitialize: asked to record, `record` writes the seeds into the folder
// and the program ends there; otherwise fuzzing goes on.
inline int RecordIfAsked(void (*record)(const char* folder)) {
    if (const char* folder = RecordFolder()) {
        record(folder);
        std::exit(0);
    }
    return 0;
}

// A fresh drive of the default scenario (the engine keeps a reference to its scenario).
struct Drive {
    fnemu::Scenario scenario;
    fnemu::DriveEngine engine{scenario};
    explicit Drive(fnemu::Scenario s) : scenario(std::move(s)) {}
};

inline std::unique_ptr<Drive> DefaultDrive() {
    std::string error;
    auto s = fnemu::LoadScenarioFile(TAVREL_SOURCE_DIR "/emulator/scenarios/default.json", &error);
    if (!s) std::abort();
    return std::make_unique<Drive>(std::move(*s));
}

inline void Write(const std::string& folder, const std::string& name,
                  std::span<const std::uint8_t> bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace fuzzseed
