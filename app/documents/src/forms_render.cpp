// Drawing a form template with QPainter. Template positions are pixels at 96 per inch; the
// device's own resolution decides the scale, so printer, preview and PDF show the same page.
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "forms_draw.h"
#include "tavrel/documents/forms_render.h"

namespace tavrel::documents {
namespace {

QPageLayout Layout(const TemplatePage& page) {
    return QPageLayout(
        QPageSize(QSizeF(page.paperWidthMm, page.paperHeightMm), QPageSize::Millimeter, QString(),
                  QPageSize::ExactMatch),
        QPageLayout::Portrait,
        QMarginsF(page.leftMarginMm, page.topMarginMm, page.rightMarginMm, page.bottomMarginMm),
        QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

int Flags(const TemplateObject& o) {
    int flags = o.hAlign == HAlign::Center  ? Qt::AlignHCenter
                : o.hAlign == HAlign::Right ? Qt::AlignRight
                : o.hAlign == HAlign::Block ? Qt::AlignJustify
                                            : Qt::AlignLeft;
    flags |= o.vAlign == VAlign::Center   ? Qt::AlignVCenter
             : o.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                          : Qt::AlignTop;
    if (o.wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

void DrawObject(QPainter& p, const TemplateObject& o, double scale) {
    const QRectF box(o.left * scale, o.top * scale, o.width * scale, o.height * scale);
    QPen pen(Qt::black);
    pen.setWidthF(o.frameWidth * scale);
    p.setPen(pen);
    if (o.kind == TemplateObject::Kind::Line) {
        p.drawLine(box.topLeft(), box.bottomRight());
        return;
    }
    if (o.frameLines & 1) p.drawLine(box.topLeft(), box.bottomLeft());
    if (o.frameLines & 2) p.drawLine(box.topRight(), box.bottomRight());
    if (o.frameLines & 4) p.drawLine(box.topLeft(), box.topRight());
    if (o.frameLines & 8) p.drawLine(box.bottomLeft(), box.bottomRight());
    if (o.text.empty()) return;

    p.setFont(MemoFont(o, scale));
    p.drawText(box.adjusted(kGapX * scale, kGapY * scale, -kGapX * scale, -kGapY * scale), Flags(o),
               QString::fromStdString(o.text));
}

}  // namespace

bool RenderForm(const FormTemplate& tmpl, QPagedPaintDevice& device, std::string& error) {
    if (tmpl.Pages().empty()) {
        error = "в шаблоне нет страниц";
        return false;
    }
    device.setPageLayout(Layout(tmpl.Pages().front()));
    const std::vector<TemplatePage> pages = LayOutForm(tmpl, device);
    QPainter painter;
    if (!painter.begin(&device)) {
        error = "не удалось начать печать";
        return false;
    }
    const double scale = DeviceScale(device);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(Layout(pages[i]));
            device.newPage();
        }
        for (const auto& o : pages[i].objects) DrawObject(painter, o, scale);
    }
    return painter.end();
}

bool RenderFormToPdf(const FormTemplate& tmpl, const std::string& fileName, std::string& error) {
    QPdfWriter writer(QString::fromStdString(fileName));
    writer.setCreator("Tavrel");
    writer.setTitle("Заявка на ФН");
    std::string reason;
    if (!RenderForm(tmpl, writer, reason)) {
        error = "Не удалось записать PDF \"" + fileName + "\": " + reason;
        return false;
    }
    return true;
}

}  // namespace tavrel::documents
