// The serving thread: bytes from the line (the pty, or the line in memory) into the frame
// receiver, commands into the engine, answers back through the scenario's faults and the paced
// line.
#include "fnemu/virtual_drive.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine.h"
#include "fault_plan.h"
#include "frame.h"
#include "line_pacer.h"
#include "memory_line.h"
#include "platform/platform.h"

namespace fnemu {
namespace {

using platform::Clock;
// A frame that stops arriving for this long is dropped and the receiver resynchronises.
constexpr auto kInterByteTimeout = std::chrono::milliseconds(200);
// The command log keeps at most this many frames (the oldest half goes when it is full).
constexpr std::size_t kLogLimit = 200000;

struct PendingAnswer {
    std::vector<std::uint8_t> frame;
    Clock::time_point readyAt;
    bool spontaneous = true;  // sent when ready; false: only on the host's ENQ
    std::optional<std::uint32_t> newBaud;
};

LineSpec LineOf(const Scenario& s, const DriveOptions& o) {
    LineSpec line = s.line;
    if (o.adapter) line.adapter = *o.adapter;
    return line;
}

}  // namespace

struct VirtualDrive::Impl {
    Impl(Scenario s, DriveOptions o)
        : scenario(std::move(s)),
          options(o),
          engine(scenario),
          faults(scenario.faults),
          pacer(pty, o.zeroDelay, o.baud, LineOf(scenario, o)),
          baud(o.baud) {}

    void Serve();
    void OnFrame(const LineEvent& e, Clock::time_point now);
    void OnEnq(Clock::time_point now);
    bool Deliver();
    bool Send(std::uint8_t byte) { return pacer.Send(std::span(&byte, 1)); }
    void Run();

    Scenario scenario;
    DriveOptions options;
    DriveEngine engine;
    FaultPlan faults;
    platform::Pty pty;
    MemoryLine memory;
    DriveLine* line = &pty;  // the memory's drive end after StartInMemory
    LinePacer pacer;
    FrameReceiver receiver;
    std::optional<PendingAnswer> pending;
    std::vector<std::uint8_t> lastSent;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> baud;
    std::string path;
    mutable std::mutex logMutex;
    std::vector<ReceivedCommand> log;
};

void VirtualDrive::Impl::Serve() {
    std::vector<std::uint8_t> buf(4096);
    std::vector<LineEvent> events;
    auto lastByte = Clock::now();
    while (!stop) {
        auto deadline = Clock::now() + std::chrono::hours(1);
        if (pending && pending->spontaneous) deadline = std::min(deadline, pending->readyAt);
        if (receiver.InFrame()) deadline = std::min(deadline, lastByte + kInterByteTimeout);
        const long n = line->Read(buf.data(), buf.size(), deadline);
        if (stop) break;
        const auto now = Clock::now();
        events.clear();
        if (n > 0) {
            lastByte = now;
            pacer.Received(std::size_t(n));
            receiver.Feed(std::span(buf.data(), std::size_t(n)), events);
        } else if (n < 0) {
            if (!line->SleepUntil(now + std::chrono::milliseconds(20))) break;  // line trouble
        } else if (receiver.InFrame() && now - lastByte >= kInterByteTimeout) {
            receiver.Expire(events);
        }
        for (const LineEvent& e : events) {
            if (e.kind == LineEvent::Frame) OnFrame(e, now);
            if (e.kind == LineEvent::Enq) OnEnq(now);
            // A frame with a wrong CRC is ignored like line noise; the host's timeout reports it.
        }
        if (pending && pending->spontaneous && Clock::now() >= pending->readyAt && !Deliver())
            break;
    }
}

void VirtualDrive::Impl::OnFrame(const LineEvent& e, Clock::time_point now) {
    {
        std::lock_guard lock(logMutex);
        if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + long(kLogLimit / 2));
        log.push_back({e.code, e.data});
    }
    pending.reset();  // a new command supersedes an answer the host did not collect
    const LinePlan plan = faults.Next(e.code);
    if (plan.silence) return;
    Answer a = plan.answerCode ? Code(*plan.answerCode) : engine.Handle(e.code, e.data);
    PendingAnswer p;
    p.frame = EncodeFrame(a.code, a.data);
    Damage(plan, p.frame);
    p.newBaud = a.newBaud;
    p.readyAt = now + std::chrono::milliseconds(plan.delayMs) +
                (options.zeroDelay ? std::chrono::milliseconds(0) : options.processingDelay);
    if (plan.nak) {
        Send(kNak);
        p.spontaneous = false;
    } else if (plan.ackPauseMs) {
        Send(kAck);
        p.readyAt += std::chrono::milliseconds(plan.ackPauseMs);
    }
    pending = std::move(p);
}

void VirtualDrive::Impl::OnEnq(Clock::time_point now) {
    if (pending) {
        if (now < pending->readyAt) {  // still busy: ask again
            pending->spontaneous = false;
            Send(kAck);
        } else {
            Deliver();
        }
    } else if (!lastSent.empty()) {
        pacer.Send(lastSent);  // the host lost the answer: once more
    } else {
        Send(kNak);
    }
}

bool VirtualDrive::Impl::Deliver() {
    PendingAnswer p = std::move(*pending);
    pending.reset();
    // The new speed is announced before the answer leaves, so that a host that has the answer
    // also sees it; the answer itself still goes at the old speed.
    if (p.newBaud) baud = *p.newBaud;
    const bool sent = pacer.Send(p.frame);
    lastSent = std::move(p.frame);
    if (p.newBaud) pacer.SetBaud(*p.newBaud);
    return sent;
}

VirtualDrive::VirtualDrive(Scenario scenario, DriveOptions options)
    : impl_(std::make_unique<Impl>(std::move(scenario), options)) {}

VirtualDrive::~VirtualDrive() {
    Stop();
}

void VirtualDrive::Impl::Run() {
    stop = false;
    thread = std::thread([this] { Serve(); });
}

bool VirtualDrive::Start(std::string* error) {
    if (impl_->thread.joinable()) {
        if (impl_->line == &impl_->pty) return true;
        if (error) *error = "the virtual drive serves a line in memory already";
        return false;
    }
    if (!impl_->pty.Open(error)) return false;
    impl_->path = impl_->pty.SlavePath();
    impl_->Run();
    return true;
}

MemoryPort& VirtualDrive::StartInMemory() {
    if (!impl_->thread.joinable()) {
        impl_->line = &impl_->memory.DriveEnd();
        impl_->pacer.Attach(*impl_->line);
        impl_->Run();
    }
    return impl_->memory.HostEnd();
}

const std::string& VirtualDrive::PortPath() const {
    return impl_->path;
}

void VirtualDrive::Stop() {
    if (!impl_) return;
    impl_->stop = true;
    impl_->line->Wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->pty.Close();
}

std::vector<ReceivedCommand> VirtualDrive::ReceivedCommands() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

void VirtualDrive::ClearLog() {
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
}

std::uint32_t VirtualDrive::CurrentBaud() const {
    return impl_->baud;
}

LineCounters VirtualDrive::Counters() const {
    return impl_->pacer.Counters();
}

void VirtualDrive::ResetCounters() {
    impl_->pacer.ResetCounters();
}

std::unique_ptr<VirtualDrive> DefaultDrive(std::string* error, DriveOptions options) {
    auto scenario = LoadScenarioFile(DefaultScenarioPath(), error);
    if (!scenario) return nullptr;
    return std::make_unique<VirtualDrive>(std::move(*scenario), options);
}

std::unique_ptr<VirtualDrive> StartDefaultDrive(std::string* error, DriveOptions options) {
    auto drive = DefaultDrive(error, options);
    if (!drive || !drive->Start(error)) return nullptr;
    return drive;
}

}  // namespace fnemu
