// Where the diagnostic test reports how far it has got: the window's progress bar, a bar on the
// terminal, a test's counter.
#pragma once

namespace tavrel {

class Progress {
public:
    virtual ~Progress() = default;
    // Range 0 .. maximum, position 0.
    virtual void Start(int maximum) = 0;
    // One step on. The number of steps depends on the drive's answers, so the position may stop
    // short of the maximum or pass it.
    virtual void Advance() = 0;
    // Position := maximum (the test ended early or is done).
    virtual void Complete() = 0;
};

// Discards every report.
class NullProgress final : public Progress {
public:
    void Start(int) override {}
    void Advance() override {}
    void Complete() override {}
};

}  // namespace tavrel
