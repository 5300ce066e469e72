// What drawing and laying out a form must agree on: the scale, the fonts and the gap between a
// box's frame and its text.
#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QString>
#include <algorithm>

#include "tavrel/documents/forms.h"

namespace tavrel::documents {

// The gap between a memo's frame and its text, as report designers leave it (template pixels).
inline constexpr double kGapX = 2, kGapY = 1;

// Device pixels per template pixel (96 per inch).
inline double DeviceScale(const QPaintDevice& device) {
    return device.logicalDpiX() / 96.0;
}

inline QFont MemoFont(const TemplateObject& o, double scale) {
    QFont font(QString::fromStdString(o.fontName));
    font.setPixelSize(std::max(1, int(o.fontPixels * scale + 0.5)));
    font.setBold(o.bold);
    font.setItalic(o.italic);
    font.setUnderline(o.underline);
    return font;
}

}  // namespace tavrel::documents
