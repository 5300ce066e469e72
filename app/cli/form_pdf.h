// view --pdf: a filled application form drawn into a PDF file.
#pragma once

#include <string>

#include "tavrel/documents/forms.h"

namespace tavrel::cli {

// False with `error` set when the file cannot be made.
bool DrawFormPdf(const documents::FormTemplate& form, const std::string& pdf, std::string& error);

}  // namespace tavrel::cli
