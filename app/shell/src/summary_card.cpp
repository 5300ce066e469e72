#include "tavrel/shell/summary_card.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace tavrel::shell {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QColor VerdictColour(Verdict v) {
    switch (v) {
        case Verdict::Healthy:
            return QColor(0x2E, 0x7D, 0x32);  // green
        case Verdict::Remarks:
            return QColor(0xE6, 0x9A, 0x00);  // amber
        case Verdict::Faulty:
            return QColor(0xC6, 0x28, 0x28);  // red
        case Verdict::NoLink:
            return QColor(0x5E, 0x35, 0xB1);  // violet
        case Verdict::Unknown:
            break;
    }
    return QColor(0x61, 0x61, 0x61);
}

// Sign and word of a figure's state, the same as in the terminal block.
QString StateMark(FigureState state) {
    switch (state) {
        case FigureState::Attention:
            return QStringLiteral("(!) ");
        case FigureState::NotRead:
            return QStringLiteral("(?) ");
        default:
            return {};
    }
}

}  // namespace

// The verdict's sign: a circle with a tick, a triangle with "!", an octagon with a cross, a
// struck-through circle; a question mark for an unreadable result.
class TVerdictSign : public QWidget {
public:
    explicit TVerdictSign(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("VerdictSign"));
    }
    void SetVerdict(Verdict v) {
        verdict_ = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(width(), height());
        const QRectF box((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
        const QColor colour = VerdictColour(verdict_);
        const qreal stroke = qMax<qreal>(2.0, side / 10);
        QPen mark(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QPointF c = box.center();
        const qreal r = box.width() / 2;
        switch (verdict_) {
            case Verdict::Healthy:
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(box);
                p.setPen(mark);
                p.drawPolyline(
                    QPolygonF({c + QPointF(-r * 0.45, 0), c + QPointF(-r * 0.1, r * 0.35),
                               c + QPointF(r * 0.5, -r * 0.35)}));
                break;
            case Verdict::Remarks: {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPolygon(
                    QPolygonF({QPointF(c.x(), box.top()), box.bottomRight(), box.bottomLeft()}));
                p.setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(c + QPointF(0, -r * 0.15), c + QPointF(0, r * 0.4));
                p.drawPoint(c + QPointF(0, r * 0.72));
                break;
            }
            case Verdict::Faulty: {
                QPolygonF octagon;
                for (int i = 0; i < 8; ++i) {
                    const qreal a = qDegreesToRadians(22.5 + 45.0 * i);
                    octagon << c + QPointF(r * qCos(a), r * qSin(a));
                }
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPolygon(octagon);
                p.setPen(mark);
                const qreal k = r * 0.38;
                p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
                p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
                break;
            }
            case Verdict::NoLink:
                p.setPen(QPen(colour, stroke * 1.4));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(box.adjusted(stroke, stroke, -stroke, -stroke));
                p.drawLine(c + QPointF(-r * 0.6, r * 0.6), c + QPointF(r * 0.6, -r * 0.6));
                break;
            case Verdict::Unknown: {
                p.setPen(QPen(colour, stroke));
                p.drawEllipse(box.adjusted(stroke, stroke, -stroke, -stroke));
                QFont f = font();
                f.setBold(true);
                f.setPixelSize(qMax(1, int(side * 0.6)));
                p.setFont(f);
                p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
                break;
            }
        }
    }

private:
    Verdict verdict_ = Verdict::Unknown;
};

TSummaryCard::TSummaryCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("SummaryCard"));
    setFrameShape(QFrame::StyledPanel);
    sign_ = new TVerdictSign(this);
    verdictLabel_ = new QLabel(this);
    verdictLabel_->setObjectName(QStringLiteral("lblVerdict"));
    verdictLabel_->setWordWrap(true);
    findings_ = new QLabel(this);
    findings_->setObjectName(QStringLiteral("lblFindings"));
    findings_->setWordWrap(true);
    drive_ = new QLabel(this);
    drive_->setObjectName(QStringLiteral("lblDrive"));
    drive_->setWordWrap(true);
    drive_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unread_ = new QLabel(this);
    unread_->setObjectName(QStringLiteral("lblUnread"));
    unread_->setWordWrap(true);

    auto* head = new QHBoxLayout;
    head->addWidget(sign_, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->addWidget(verdictLabel_);
    words->addWidget(findings_);
    words->addWidget(drive_);
    head->addLayout(words, 1);
    figures_ = new QGridLayout;
    figures_->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(figures_);
    layout->addWidget(unread_);
    ApplyFonts();
    hide();
}

void TSummaryCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyFonts();
}

void TSummaryCard::ApplyFonts() {
    QFont big = font();
    big.setPointSizeF(font().pointSizeF() * 1.6);
    big.setBold(true);
    verdictLabel_->setFont(big);
    const int side = QFontMetrics(big).height() * 2;
    sign_->setFixedSize(side, side);
}

void TSummaryCard::Clear() {
    hide();
}

void TSummaryCard::ShowSummary(const ReportSummary& summary) {
    verdict_ = summary.verdict;
    sign_->SetVerdict(summary.verdict);
    const QColor colour = VerdictColour(summary.verdict);
    verdictLabel_->setText(Q(std::string(VerdictTitle(summary.verdict))));
    verdictLabel_->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    setStyleSheet(QStringLiteral("#%1 { border: 1px solid palette(mid); "
                                 "border-left: 6px solid %2; }")
                      .arg(objectName(), colour.name()));

    // Each reason with the sign of its weight, as the terminal block marks them.
    QStringList reasons;
    for (const VerdictReason& r : summary.reasons)
        reasons << (r.fault ? QString::fromUtf8("✖ ") : QString::fromUtf8("▲ ")) + Q(r.text);
    findings_->setText(reasons.join(QLatin1Char('\n')));
    findings_->setVisible(!reasons.isEmpty());

    QStringList identity{QString::fromUtf8("ФН ") + (summary.fnNumber.empty()
                                                         ? QString::fromUtf8("без номера")
                                                         : Q(summary.fnNumber))};
    if (!summary.phase.empty()) identity << Q(summary.phase);
    if (!summary.formatVersion.empty()) identity << Q(summary.formatVersion);
    QString drive = identity.join(QString::fromUtf8(" · "));
    for (const std::string& line : summary.state) drive += QLatin1Char('\n') + Q(line);
    drive_->setText(drive);

    while (QLayoutItem* item = figures_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const SummaryFigure& f : summary.figures) {
        auto* label = new QLabel(Q(f.label) + QLatin1Char(':'), this);
        label->setObjectName(QStringLiteral("lblFigure%1").arg(row));
        figures_->addWidget(label, row, 0);
        if (f.amount && f.limit && *f.limit > 0) {
            auto* bar = new QProgressBar(this);
            bar->setObjectName(QStringLiteral("pbFigure%1").arg(row));
            bar->setRange(0, int(*f.limit));
            bar->setValue(int(std::clamp(*f.amount, 0L, *f.limit)));
            bar->setTextVisible(false);
            bar->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 16);
            bar->setMaximumHeight(QFontMetrics(font()).height());
            figures_->addWidget(bar, row, 1);
        }
        auto* value = new QLabel(StateMark(f.state) + Q(f.value), this);
        value->setObjectName(QStringLiteral("lblFigureValue%1").arg(row));
        value->setWordWrap(true);
        if (f.state == FigureState::Attention)
            value->setStyleSheet(QStringLiteral("font-weight: bold"));
        else if (f.state != FigureState::Ok)
            value->setStyleSheet(QStringLiteral("color: palette(dark); font-style: italic"));
        figures_->addWidget(value, row, 2);
        ++row;
    }

    QStringList unread;
    for (const std::string& u : summary.unread) unread << Q(u);
    unread_->setText(QString::fromUtf8("Не прочитано: ") + unread.join(QStringLiteral(", ")));
    unread_->setVisible(!unread.isEmpty());
    show();
}

}  // namespace tavrel::shell
