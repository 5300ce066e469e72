// The values of an application form as its printed form shows them.
#include <charconv>
#include <optional>

#include "quillet/datetime.h"
#include "tavrel/documents/forms.h"
#include "tavrel/report_values.h"
#include "tavrel/verdicts.h"

namespace tavrel::documents {
namespace {

std::optional<std::string> Text(pugi::xml_node parent, const char* name) {
    const pugi::xml_node n = parent.child(name);
    if (!n) return std::nullopt;
    return std::string(n.text().get());
}

std::optional<long long> Number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    long long v = 0;
    const char* end = text->data() + text->size();
    const auto r = std::from_chars(text->data(), end, v);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

bool Digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string FormDateText(std::string_view value) {
    if (value == kNoDate || (value.size() != 8 && value.size() != 12) || !Digits(value))
        return std::string(value);
    auto field = [&](std::size_t pos, std::size_t len) {
        int v = 0;
        std::from_chars(value.data() + pos, value.data() + pos + len, v);
        return v;
    };
    quillet::DateTimeFields f;
    f.year = field(0, 4);
    f.month = field(4, 2);
    f.day = field(6, 2);
    const bool dateOnly = value.size() == 8;
    if (!dateOnly) {
        f.hour = field(8, 2);
        f.minute = field(10, 2);
    }
    TDateTime dt;
    if (!quillet::TryEncodeDateTime(f, dt)) return std::string(value);
    return quillet::FormatDateTime(dateOnly ? "DD/MM/YYYY" : "DD/MM/YYYY HH:NN", dt);
}

std::string TestResultText(pugi::xml_node form) {
    const auto result = Text(form, "TestingResult");
    if (!result) return {};
    // An unreadable result is not taken for "no faults".
    const long long code = Number(result).value_or(-1);
    std::string text = code == 0   ? "Неисправностей ФН не обнаружено"
                       : code == 1 ? "Обнаружена ошибка коммуникации"
                                   : "Обнаружены возможные неисправности ФН";
    if (const auto warning = Number(Text(form, "Warning"));
        warning && (*warning & result::kWarnMemoryNearlyFull)) {
        text += "\n\rПамять ФН исчерпана";
    }
    const long long warranty = Number(Text(form, "WarrantyCase")).value_or(0);
    text += "\n\r";
    if (warranty >= 0 && warranty <= 0x7FFFFFFF) text += WarrantyCaseText(int(warranty));
    if (const auto arc = Text(form, "ArcState")) {
        switch (Number(arc).value_or(-1)) {
            case 0:
                text += "\n\rВыгрузка архива клиентом не проводилась";
                break;
            case 1:
                text += "\n\rВыгрузка архива клиентом выполнена неудачно";
                break;
            case 2:
                text += "\n\rВыгрузка архива клиентом выполнена успешно";
                break;
            default:
                break;
        }
    }
    return text;
}

bool ApplicationFormValues(const pugi::xml_document& form, std::vector<FormValue>& values,
                           std::string& error) {
    const pugi::xml_node root = form.child("FNApplicationForm");
    if (!root) {
        error = "Неверный формат исходного файла";
        return false;
    }
    values.clear();
    auto put = [&](const char* object, std::string text) {
        values.push_back({object, std::move(text)});
    };
    // The text, unless the issuer wrote "0" for "nothing here".
    auto unlessZero = [&](const char* element, const char* object, bool date = false) {
        if (auto v = Text(root, element); v && *v != "0") put(object, date ? FormDateText(*v) : *v);
    };
    auto plain = [&](const char* element, const char* object) {
        if (auto v = Text(root, element)) put(object, *v);
    };
    unlessZero("AppNum", "AppNumVal");
    unlessZero("FNFctNum", "FNNumVal");
    unlessZero("ErrDate", "DateErrVal", true);
    unlessZero("OrgUserName", "UserNameVal");
    unlessZero("OrgUserINN", "UserINNVal");
    unlessZero("OrgCTOName", "CTONameVal");
    unlessZero("OrgCTOINN", "CTOINNVal");
    unlessZero("KKMModel", "KKTModelVal");
    unlessZero("KKMNum", "KKTNumVal");
    if (auto v = Text(root, "OpCond")) {
        put("OpCondVal", *v == "1"
                             ? "Соответствие правилам и условиям эксплуатации ФН подтверджаем"
                             : "Соответствие правилам и условиям эксплуатации ФН не подтверджаем");
    }
    if (auto v = Text(root, "LivePhase")) {
        const long long code = Number(v).value_or(0);
        put("LivePhaseVal", std::string(code >= 0 && code <= 255 ? PhaseName(uchar(code)) : ""));
    }
    plain("FailureDesc", "DescFailVal");
    plain("Person", "PersonVal");
    plain("ContactPhone", "PhoneVal");
    plain("ContactEMail", "EmailVal");
    if (root.child("TestingResult")) put("TestResultVal", TestResultText(root));
    if (auto v = Text(root, "TestDate")) put("DateTestVal", FormDateText(*v));
    return true;
}

void FillTemplate(FormTemplate& tmpl, const std::vector<FormValue>& values) {
    for (const auto& v : values) tmpl.SetText(v.object, v.text);
}

}  // namespace tavrel::documents
