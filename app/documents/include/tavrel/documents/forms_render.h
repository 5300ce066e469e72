// Drawing a filled form template with QtGui's painter: to a printer or a print preview (the
// window) and to PDF (the command-line tool). Part of the tavrel_forms library; callers need a
// QGuiApplication (the offscreen platform is enough for PDF).
#pragma once

#include <string>
#include <vector>

#include "tavrel/documents/forms.h"

class QPaintDevice;
class QPagedPaintDevice;

namespace tavrel::documents {

// The pages as they are drawn on `device` (its resolution and font metrics decide where lines
// break). A text that does not fit its box keeps the lines that fit and ends with a line naming
// the page where it goes on; the rest follows on continuation pages after the template's own,
// each part under a heading naming the page it comes from. No text is ever cut off.
std::vector<TemplatePage> LayOutForm(const FormTemplate& tmpl, const QPaintDevice& device);

// Draws every page of the laid-out template (LayOutForm), setting the device's page size and
// margins per page. False with a message when painting cannot start.
bool RenderForm(const FormTemplate& tmpl, QPagedPaintDevice& device, std::string& error);

// The same into a PDF file (UTF-8 path).
bool RenderFormToPdf(const FormTemplate& tmpl, const std::string& fileName, std::string& error);

}  // namespace tavrel::documents
