// Laying out a filled form: texts too long for their boxes go on over continuation pages.
// Heights are measured with the same call that draws (QPainter::drawText's layout, through
// QFontMetricsF::boundingRect), so what is measured here is what is drawn.
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <string>
#include <vector>

#include "forms_draw.h"
#include "tavrel/documents/forms_render.h"

namespace tavrel::documents {
namespace {

constexpr double kPixelsPerMm = 96 / 25.4;
constexpr double kEpsilon = 0.01;
constexpr double kHeadingHeight = 22;
constexpr double kBlockGap = 8;

QString LayoutText(const std::string& text) {
    return QString::fromStdString(text).replace(QChar('\n'), QChar::LineSeparator);
}

std::string StoredText(QString text) {
    return text.replace(QChar::LineSeparator, QChar('\n')).toStdString();
}

QString WithoutTrailingSpace(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

// A text in a memo's font, broken into lines at an inner width of `width` template pixels. Only
// the lines that could fit into `room` template pixels are laid out, so a long text costs one
// page's work per page.
class Wrapped {
public:
    Wrapped(const TemplateObject& o, QString text, double width, double room, double scale,
            const QPaintDevice& device)
        : text_(std::move(text)),
          font_(MemoFont(o, scale)),
          width_(width * scale),
          scale_(scale),
          flags_(o.wordWrap ? Qt::TextWordWrap : 0),
          device_(device) {
        const double lineHeight = std::max(1.0, QFontMetricsF(font_, &device_).height());
        const std::size_t limit = std::size_t(std::max(0.0, room) * scale / lineHeight) + 2;
        QTextLayout layout(text_, font_, &device_);
        QTextOption option;
        option.setWrapMode(o.wordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width_);
            if (starts_.size() == limit) {
                complete_ = false;
                break;
            }
            starts_.push_back(line.textStart());
        }
        layout.endLayout();
    }

    // Whether every line of the text was laid out (else only those that could fit the room).
    bool Complete() const { return complete_; }
    std::size_t Lines() const { return starts_.size(); }
    // Where line `n` starts; the text's length for n == Lines().
    int Start(std::size_t n) const { return n < starts_.size() ? starts_[n] : int(text_.size()); }
    // The first `n` lines, as they are drawn.
    QString Head(std::size_t n) const { return WithoutTrailingSpace(text_.left(Start(n))); }
    QString Rest(std::size_t n) const { return text_.mid(Start(n)); }

    // The height of the first `n` lines in template pixels.
    double Height(std::size_t n) const {
        if (n == 0) return 0;
        return QFontMetricsF(font_, &device_)
                   .boundingRect(QRectF(0, 0, width_, 1e9), flags_, Head(n))
                   .height() /
               scale_;
    }

    // How many of the laid-out lines fit into `height` template pixels.
    std::size_t Fitting(double height) const {
        std::size_t low = 0, high = Lines();
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (Height(mid) <= height + kEpsilon)
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }

private:
    QString text_;
    QFont font_;
    double width_;  // device pixels
    double scale_;
    int flags_;
    const QPaintDevice& device_;
    std::vector<int> starts_;
    bool complete_ = true;
};

struct Overflow {
    std::size_t page, object;  // the box the text came from
    TemplateObject style;
    QString rest;
};

// Continuation pages: each overflowing text under a heading naming its page, broken over as many
// pages as it needs.
class Continuation {
public:
    Continuation(std::vector<TemplatePage>& pages, double scale, const QPaintDevice& device)
        : pages_(pages), scale_(scale), device_(device) {}

    // Adds the rest of one text; returns the number (1-based) of the page where it starts.
    std::size_t Add(const Overflow& o) {
        // A copy: new pages move the vector.
        TemplatePage origin = pages_[o.page];
        origin.objects.clear();
        TemplateObject body = o.style;
        body.left = 0;
        body.frameLines = 0;
        body.vAlign = VAlign::Top;
        body.name.clear();  // never a target of the form's values
        body.width =
            (origin.paperWidthMm - origin.leftMarginMm - origin.rightMarginMm) * kPixelsPerMm;

        if (current_ == kNone ||
            Room() < kHeadingHeight + 2 * kGapY + Wrap(body, o.rest, Room()).Height(1))
            NewPage(origin);
        const std::size_t startPage = current_ + 1;
        TemplateObject heading = body;
        heading.top = y_;
        heading.height = kHeadingHeight;
        heading.bold = true;
        heading.wordWrap = false;
        heading.text = "Продолжение со страницы " + std::to_string(o.page + 1) + ":";
        pages_[current_].objects.push_back(heading);
        y_ += kHeadingHeight;

        QString rest = o.rest;
        while (!rest.isEmpty()) {
            const Wrapped text = Wrap(body, rest, Room());
            std::size_t n = text.Fitting(Room() - 2 * kGapY);
            if (n == 0 && y_ > 0) {
                NewPage(origin);
                continue;
            }
            n = std::max<std::size_t>(n, 1);  // a line taller than a page still goes somewhere
            body.top = y_;
            body.height = text.Height(n) + 2 * kGapY;
            body.text = StoredText(text.Head(n));
            pages_[current_].objects.push_back(body);
            y_ += body.height + kBlockGap;
            rest = text.Rest(n);
            if (!rest.isEmpty()) NewPage(origin);
        }
        return startPage;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    Wrapped Wrap(const TemplateObject& body, const QString& text, double room) const {
        return Wrapped(body, text, body.width - 2 * kGapX, room, scale_, device_);
    }
    double Room() const {
        if (current_ == kNone) return 0;
        const TemplatePage& p = pages_[current_];
        return (p.paperHeightMm - p.topMarginMm - p.bottomMarginMm) * kPixelsPerMm - y_;
    }
    void NewPage(const TemplatePage& paper) {
        pages_.push_back(paper);
        current_ = pages_.size() - 1;
        y_ = 0;
    }

    std::vector<TemplatePage>& pages_;
    double scale_;
    const QPaintDevice& device_;
    std::size_t current_ = kNone;
    double y_ = 0;
};

}  // namespace

std::vector<TemplatePage> LayOutForm(const FormTemplate& tmpl, const QPaintDevice& device) {
    std::vector<TemplatePage> pages = tmpl.Pages();
    const double scale = DeviceScale(device);
    std::vector<Overflow> overflows;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (std::size_t i = 0; i < pages[p].objects.size(); ++i) {
            TemplateObject& o = pages[p].objects[i];
            if (o.kind != TemplateObject::Kind::Memo || o.text.empty()) continue;
            const double room = o.height - 2 * kGapY;
            const Wrapped text(o, LayoutText(o.text), o.width - 2 * kGapX, room, scale, device);
            const std::size_t fit = text.Fitting(room);
            if (fit == text.Lines() && text.Complete()) continue;
            // The last line that fits names the continuation page instead.
            const std::size_t kept = fit == 0 ? 0 : fit - 1;
            overflows.push_back({p, i, o, text.Rest(kept)});
            o.text = StoredText(text.Head(kept));
            o.vAlign = VAlign::Top;
        }
    }
    Continuation continuation(pages, scale, device);
    for (const Overflow& o : overflows) {
        const std::size_t page = continuation.Add(o);
        TemplateObject& box = pages[o.page].objects[o.object];
        box.text += (box.text.empty() ? "" : "\n") + std::string("(продолжение на странице ") +
                    std::to_string(page) + ")";
    }
    return pages;
}

}  // namespace tavrel::documents
