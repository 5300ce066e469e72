// Host cost of one whole diagnostic test against the zero-delay virtual drive. The connection
// (with its adapter waits) is made once outside the loop; the CPU column is the test's own
// thread, so the drive's serving thread is not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "fnemu/virtual_drive.h"
#include "tavrel/connect.h"
#include "tavrel/diagnostic.h"

namespace {

void BM_DiagnosticTest(benchmark::State& state) {
    std::string error;
    auto scenario = fnemu::LoadScenarioFile(fnemu::DefaultScenarioPath(), &error);
    if (!scenario) {
        state.SkipWithError(error.c_str());
        return;
    }
    fnemu::DriveOptions options;
    options.zeroDelay = true;
    fnemu::VirtualDrive drive(std::move(*scenario), options);
    if (!drive.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    tavrel::ConnectSettings cs;
    cs.portName = drive.PortPath();
    cs.waits = tavrel::ConnectWaits::None();
    std::unique_ptr<TDokar> connection;
    if (!tavrel::ConnectFN(cs, connection).ok()) {
        state.SkipWithError("no connection");
        return;
    }
    tavrel::DiagnosticOptions dopt;
    dopt.statusPause = std::chrono::milliseconds{0};
    tavrel::NullProgress progress;
    tavrel::ReportHeader header;
    header.appTitle = "bench";
    for (auto _ : state) {
        tavrel::ReportDocument doc;
        const auto r = tavrel::RunDiagnosticTest(*connection, progress, header, doc, dopt);
        if (!r.answered || r.resultCode != 0) state.SkipWithError("the drive did not pass");
        benchmark::DoNotOptimize(doc.Root());
        drive.ClearLog();
    }
}
BENCHMARK(BM_DiagnosticTest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
