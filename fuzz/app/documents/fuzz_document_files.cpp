// Report (*.tst) and application-form (*.faf) files of arbitrary bytes. The first byte picks the
// reader: the XML certificate and the form values on the parsed document (reached here also
// without a valid certificate), the file certificate with the document it strips, or the whole
// viewer on a file of either extension.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tavrel/documents/certificate.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/line_sink.h"

namespace {

using namespace tavrel::documents;

std::string TempName(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("fuzz_document_" + std::to_string(::getpid()) + extension))
        .string();
}

bool WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void FormReaders(const std::uint8_t* data, std::size_t size) {
    pugi::xml_document form;
    if (!form.load_buffer(data, size)) return;
    const int xml = CheckXmlCertificate(form, kDefaultCertificateConstant);
    if (xml != 0 && xml != 1) __builtin_trap();
    std::vector<FormValue> values;
    std::string error;
    if (ApplicationFormValues(form, values, error)) {
        for (const FormValue& v : values) FormDateText(v.text);
    }
    TestResultText(form.document_element());
}

void FileCertificate(const std::uint8_t* data, std::size_t size) {
    static const std::string name = TempName(".tst");
    if (!WriteFile(name, data, size)) return;
    std::string document;
    const int rc = CheckFileCertificate(name, kDefaultCertificateConstant, &document);
    switch (rc) {
        case kFileCertificateValid:
        case kFileCertificateMismatch:
            if (document.size() + kCertificateTrailerSize != size) __builtin_trap();
            break;
        case kFileCertificateNoTrailer:
        case kFileCertificateShort:
            if (document.size() != size) __builtin_trap();
            break;
        default:
            __builtin_trap();
    }
    std::remove(name.c_str());
}

void Viewer(const std::uint8_t* data, std::size_t size, bool form) {
    static const std::string tst = TempName(".tst"), faf = TempName(".faf");
    const std::string& name = form ? faf : tst;
    if (!WriteFile(name, data, size)) return;
    tavrel::VectorLineSink memo;
    ViewOutcome out;
    OpenViewedFile(name, TAVREL_SOURCE_DIR "/companions/dokar/data", kDefaultCertificateConstant,
                   memo, out);
    std::remove(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t n = size - 1;
    switch (data[0] % 4) {
        case 0:
            FormReaders(body, n);
            break;
        case 1:
            FileCertificate(body, n);
            break;
        case 2:
            Viewer(body, n, false);
            break;
        default:
            Viewer(body, n, true);
            break;
    }
    return 0;
}
