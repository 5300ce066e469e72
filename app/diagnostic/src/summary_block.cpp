#include "tavrel/summary_block.h"

#include <algorithm>

namespace tavrel {

namespace {

constexpr const char* kReset = "\033[0m";
constexpr std::size_t kBarCells = 10;

// The verdict's sign, a shape that reads without colour, on paper and in any terminal, and its
// colour; in the order of the enumeration.
struct Look {
    const char* sign;
    const char* colour;
};
constexpr Look kLooks[] = {{"✔", "\033[1;32m"},
                           {"▲", "\033[1;33m"},
                           {"✖", "\033[1;31m"},
                           {"⊘", "\033[1;35m"},
                           {"?", "\033[1m"}};

// Characters, not bytes: the labels are Cyrillic.
std::size_t Width(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string Bar(const SummaryFigure& f) {
    if (!f.amount || !f.limit || *f.limit <= 0) return {};
    const std::size_t filled =
        std::size_t(std::clamp(*f.amount, 0L, *f.limit) * long(kBarCells) / *f.limit);
    return "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
}

}  // namespace

std::vector<std::string> SummaryBlock(const ReportSummary& summary, bool colour) {
    const auto paint = [colour](const char* code, const std::string& text) {
        return colour ? code + text + kReset : text;
    };
    std::vector<std::string> lines;
    lines.emplace_back("== Итог теста ==");
    const Look& look = kLooks[std::size_t(summary.verdict)];
    lines.push_back(
        paint(look.colour, look.sign + (" " + std::string(VerdictTitle(summary.verdict)))));
    // Each reason with the sign of its weight: a fault or a remark.
    for (const VerdictReason& r : summary.reasons) {
        const Look& weight = kLooks[std::size_t(r.fault ? Verdict::Faulty : Verdict::Remarks)];
        lines.push_back("  " + (weight.sign + (" " + r.text)));
    }

    std::string identity = "ФН " + (summary.fnNumber.empty() ? "без номера" : summary.fnNumber);
    for (const std::string* part : {&summary.phase, &summary.formatVersion})
        if (!part->empty()) identity += " · " + *part;
    lines.push_back(identity);
    for (const std::string& state : summary.state) lines.push_back("  " + state);

    std::size_t labelWidth = 0;
    for (const SummaryFigure& f : summary.figures)
        labelWidth = std::max(labelWidth, Width(f.label));
    for (const SummaryFigure& f : summary.figures) {
        std::string line = "  " + f.label + ":" + std::string(labelWidth - Width(f.label) + 1, ' ');
        const std::string value = Bar(f) + f.value;
        switch (f.state) {
            case FigureState::Attention:
                line += paint("\033[33m", "(!) " + value);
                break;
            case FigureState::NotRead:
                line += paint("\033[2m", "(?) " + value);
                break;
            default:
                line += value;
                break;
        }
        lines.push_back(std::move(line));
    }
    if (!summary.unread.empty()) {
        std::string unread = "Не прочитано:";
        for (std::size_t i = 0; i < summary.unread.size(); ++i)
            unread += (i == 0 ? " " : ", ") + summary.unread[i];
        lines.push_back(paint("\033[33m", unread));
    }
    return lines;
}

bool UseTerminalColour(bool stdoutIsTerminal, const char* noColor) {
    return stdoutIsTerminal && (noColor == nullptr || *noColor == '\0');
}

}  // namespace tavrel
