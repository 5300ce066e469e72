// TSummaryCard: the test at a glance, above the protocol text. Shows a ReportSummary (made from
// the report document; the card keeps nothing else): the verdict in large type with its sign,
// the findings in the system's words, the drive's identity, the figures that decide its fate as
// labelled bars or values with their limits, and the sections that could not be read. The sign
// differs in shape as well as colour and the verdict is always written out, so the card reads
// the same to colour-blind eyes and on paper. Sizes follow the card's font.
#pragma once

#include <QFrame>

#include "tavrel/report_summary.h"

class QGridLayout;
class QLabel;

namespace tavrel::shell {

class TVerdictSign;

class TSummaryCard : public QFrame {
    Q_OBJECT
public:
    explicit TSummaryCard(QWidget* parent = nullptr);

    // Shows the summary (and the card).
    void ShowSummary(const ReportSummary& summary);
    // Hides the card: no test result to show.
    void Clear();

    Verdict ShownVerdict() const { return verdict_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyFonts();

    Verdict verdict_ = Verdict::Unknown;
    TVerdictSign* sign_ = nullptr;
    QLabel *verdictLabel_ = nullptr, *findings_ = nullptr, *drive_ = nullptr, *unread_ = nullptr;
    QGridLayout* figures_ = nullptr;
};

}  // namespace tavrel::shell
