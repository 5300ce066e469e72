// The printed-form template reader on arbitrary text; a template that reads is filled with the
// values of a real application form, as the viewer prints it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "tavrel/documents/forms.h"

namespace {

using namespace tavrel::documents;

const std::vector<FormValue>& SampleValues() {
    static const std::vector<FormValue> values = [] {
        std::vector<FormValue> v;
        pugi::xml_document form;
        std::string error;
        if (form.load_file(TAVREL_SOURCE_DIR "/tests/app/documents/data/sample.faf"))
            ApplicationFormValues(form, v, error);
        return v;
    }();
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FormTemplate tmpl;
    std::string error;
    if (!tmpl.Parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        if (!tmpl.Pages().empty()) __builtin_trap();  // a refused template is emptied
        return 0;
    }
    FillTemplate(tmpl, SampleValues());
    return 0;
}
