#include "fault_plan.h"

#include <algorithm>

namespace fnemu {

FaultPlan::FaultPlan(std::vector<FaultRule> rules)
    : rules_(std::move(rules)), seen_(rules_.size(), 0) {}

LinePlan FaultPlan::Next(std::uint8_t code) {
    LinePlan p;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& r = rules_[i];
        if (r.command && *r.command != code) continue;
        const std::uint32_t n = seen_[i]++;
        if (n < r.skip || (r.times && n - r.skip >= r.times)) continue;
        switch (r.kind) {
            case FaultKind::Silence:
                p.silence = true;
                break;
            case FaultKind::Nak:
                p.nak = true;
                break;
            case FaultKind::AckPause:
                p.ackPauseMs = std::max(p.ackPauseMs, r.ms);
                break;
            case FaultKind::BadCrc:
                p.badCrc = true;
                break;
            case FaultKind::AnswerCode:
                p.answerCode = r.code;
                break;
            case FaultKind::Delay:
                p.delayMs += r.ms;
                break;
            case FaultKind::DropByte:
                p.dropAt = r.offset.value_or(0xFFFFFFFF);
                break;
            case FaultKind::CutLine:
                p.cutAt = r.offset.value_or(0xFFFFFFFF);
                break;
        }
    }
    return p;
}

void Damage(const LinePlan& plan, std::vector<std::uint8_t>& frame) {
    if (frame.size() < 2) return;
    if (plan.badCrc) frame.back() ^= 0x5A;
    // Without an offset the damage falls in the middle of the frame.
    auto where = [&](std::uint32_t at) {
        return at == 0xFFFFFFFF ? frame.size() / 2 : std::min<std::size_t>(at, frame.size() - 1);
    };
    if (plan.dropAt) frame.erase(frame.begin() + long(where(*plan.dropAt)));
    if (plan.cutAt) frame.resize(where(*plan.cutAt));
}

}  // namespace fnemu
