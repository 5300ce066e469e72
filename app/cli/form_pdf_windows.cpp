// The Windows build has no Qt, whose painter draws the printed form: the form's values are shown,
// the PDF is not made.
#include "form_pdf.h"

namespace tavrel::cli {

bool DrawFormPdf(const documents::FormTemplate&, const std::string&, std::string& error) {
    error = "Печатная форма (--pdf) в версии для Windows недоступна: она строится в программе "
            "для Linux.";
    return false;
}

}  // namespace tavrel::cli
