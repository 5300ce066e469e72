// The save dialog's fields: reading them from a report, checking them, the default file name.
#include <charconv>
#include <filesystem>

#include "quillet/datetime.h"
#include "quillet/regional.h"
#include "tavrel/documents/save.h"
#include "tavrel/verdicts.h"
#include "utf8_path.h"

namespace tavrel::documents {
namespace {

constexpr std::size_t kFnNumLength = 16;

// Characters, not bytes: a number typed with Cyrillic letters is as long as it looks.
std::size_t CharCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Reads a decimal number of 1..`maxDigits` digits at `pos`; advances `pos`.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

int ParseIntOr(const std::optional<std::string>& text, int fallback) {
    if (!text) return fallback;
    int v = 0;
    const char* end = text->data() + text->size();
    const auto r = std::from_chars(text->data(), end, v);
    return r.ec == std::errc() && r.ptr == end ? v : fallback;
}

}  // namespace

bool FormFromReport(const ReportDocument& report, SaveForm& form) {
    auto text = [&](HeaderField f) { return report.HeaderText(f).value_or(std::string()); };
    if (!report.Root() || !report.HeaderText(HeaderField::FNFctNum)) return false;
    form.fnNum = text(HeaderField::FNFctNum);
    form.kkmModel = text(HeaderField::KKMModel);
    form.kkmNum = text(HeaderField::KKMNum);
    form.orgUserName = text(HeaderField::OrgUserName);
    form.orgUserInn = text(HeaderField::OrgUserINN);
    form.orgCtoName = text(HeaderField::OrgCTOName);
    form.orgCtoInn = text(HeaderField::OrgCTOINN);
    form.person = text(HeaderField::Person);
    form.contactPhone = text(HeaderField::ContactPhone);
    form.contactEmail = text(HeaderField::ContactEMail);
    form.failureDesc = text(HeaderField::FailureDesc);
    form.opCond = ParseIntOr(report.HeaderText(HeaderField::OpCond), 0) != 0;
    const int arc = ParseIntOr(report.HeaderText(HeaderField::ArcState), 0);
    form.arcState = arc >= 0 && arc <= 2 ? arc : 0;
    const int phase = ParseIntOr(report.HeaderText(HeaderField::LivePhase), -1);
    form.livePhaseIndex = phase >= 0 && phase <= 255 ? PhaseListIndex(uchar(phase)) : -1;
    return true;
}

bool IsValidInn(std::string_view inn) {
    for (char c : inn)
        if (c < '0' || c > '9') return false;
    auto check = [&](std::initializer_list<int> weights) {
        int sum = 0, i = 0;
        for (int w : weights) sum += w * (inn[i++] - '0');
        return sum % 11 % 10 == inn[i] - '0';
    };
    if (inn.size() == 10) return check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    if (inn.size() == 12)
        return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
    return false;
}

bool ParseErrDate(std::string_view text, TDateTime& out) {
    const quillet::RegionalSettings rs = quillet::GetRegionalSettings();
    quillet::DateTimeFields f;
    std::size_t pos = 0;
    if (!ReadNumber(text, pos, 2, f.day) || !Expect(text, pos, rs.dateSeparator) ||
        !ReadNumber(text, pos, 2, f.month) || !Expect(text, pos, rs.dateSeparator)) {
        return false;
    }
    const std::size_t yearStart = pos;
    if (!ReadNumber(text, pos, 4, f.year) || pos - yearStart != 4) return false;
    if (pos < text.size()) {
        if (!Expect(text, pos, ' ') || !ReadNumber(text, pos, 2, f.hour) ||
            !Expect(text, pos, rs.timeSeparator) || !ReadNumber(text, pos, 2, f.minute)) {
            return false;
        }
        if (pos < text.size() &&
            (!Expect(text, pos, rs.timeSeparator) || !ReadNumber(text, pos, 2, f.second))) {
            return false;
        }
    }
    return pos == text.size() && quillet::TryEncodeDateTime(f, out);
}

std::string_view ValidateSaveForm(const SaveForm& form) {
    TDateTime date;
    const struct {
        bool failed;
        std::string_view message;
    } checks[] = {
        {form.fnNum.empty(), "Не указан заводской номер ФН!"},
        {CharCount(form.fnNum) != kFnNumLength, "Не верный заводской номер ФН!"},
        {form.kkmModel.empty(), "Не указана модель ККМ!"},
        {form.kkmNum.empty(), "Не указан регистрационный номер ККМ!"},
        {form.orgUserName.empty(), "Не указано наименование организации-владельца ФН!"},
        {form.orgUserInn.empty(), "Не указан ИНН организации-владельца ФН!"},
        {!IsValidInn(form.orgUserInn), "Не верный ИНН организации-владельца ФН!"},
        {form.orgCtoName.empty(), "Не указано наименование организации обслуживающей ФН!"},
        {form.orgCtoInn.empty(), "Не указан ИНН организации обслуживающей ФН!"},
        {!IsValidInn(form.orgCtoInn), "Не верный ИНН организации обслуживающей ФН!"},
        {form.person.empty(), "Не указаны ФИО техника!"},
        {form.contactPhone.empty(), "Не указан контактный телефон!"},
        {form.contactEmail.empty(), "Не указан контактный Email!"},
        {form.failureDesc.empty(), "Не указаны признаки проявления неисправности фН!"},
        {form.errDate.empty(), "Не указана дата обнаружения неисправности ФН!"},
        {form.livePhaseIndex < 0, "Не указана текущая фаза жизненного цикла ФН!"},
        {form.tstName.empty(), "Не указано имя файла отчета!"},
        {!ParseErrDate(form.errDate, date), "Неверный формат даты!"},
    };
    for (const auto& c : checks)
        if (c.failed) return c.message;
    return {};
}

std::string FileNameNumber(std::string_view fnNum) {
    std::string name;
    for (unsigned char c : fnNum) {
        const bool unsafe = c < 0x20 || c == 0x7F || c == '.' ||
                            std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos;
        name += unsafe ? '_' : char(c);
    }
    const std::size_t chars = CharCount(name);
    if (chars < kFnNumLength) name.insert(0, kFnNumLength - chars, '0');
    return name;
}

std::string DefaultReportFileName(const std::string& resultFolder, std::string_view fnNum) {
    if (fnNum.empty()) return {};
    const std::string file = FileNameNumber(fnNum) + ".tst";
    if (resultFolder.empty()) return file;
    const std::u8string joined = (PathFromUtf8(resultFolder) / PathFromUtf8(file)).u8string();
    return std::string(joined.begin(), joined.end());
}

}  // namespace tavrel::documents
