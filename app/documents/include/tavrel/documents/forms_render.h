// Drawing a filled form template with QtGui's painter: to a printer or a print preview (the
// window) and to PDF (the command-line tool). Part of the tavrel_forms library; callers need a
// QGuiApplication (the offscreen platform is enough for PDF).
#pragma once

#include <string>

#include "tavrel/documents/forms.h"

class QPagedPaintDevice;

namespace tavrel::documents {

// Draws every page of the template, setting the device's page size and margins per page. False
// with a message when painting cannot start.
bool RenderForm(const FormTemplate& tmpl, QPagedPaintDevice& device, std::string& error);

// The same into a PDF file (UTF-8 path).
bool RenderFormToPdf(const FormTemplate& tmpl, const std::string& fileName, std::string& error);

}  // namespace tavrel::documents
