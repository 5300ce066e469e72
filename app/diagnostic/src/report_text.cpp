/*
 * Writes a report document as text lines to a sink, section by section in a fixed order. The
 * Renderer reads the elements by name, skips absent ones, and has the connection object turn codes
 * and bit masks into words. CurrentState stores the phase and the format version that
 * Registrations uses later, so the order of the sections matters. A date or number that must be
 * interpreted and cannot be throws BadValue, which ends the rendering; RenderReportText turns it
 * into a result, and the lines already sent stay in the sink.
 */
#include "tavrel/report_text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dokar/TDokar.h"
#include "dokar/name_lists.h"
#include "quillet/datetime.h"
#include "tavrel/report_values.h"
#include "tavrel/verdicts.h"

namespace tavrel {
namespace {

// Ends the rendering: a value of the document cannot be read.
struct BadValue {};

// The result points into the argument's storage, so that string must outlive it. A carriage return
// is not counted as a blank.
std::string_view TrimView(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Ordinary integer conversion: surrounding blanks and a sign allowed, nothing else.
std::optional<std::int64_t> TryInt(std::string_view text, int base = 10) {
    text = TrimView(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a plus.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// For values the report cannot do without: a failed conversion ends the whole rendering. Use
// TryInt where a bad value may be passed over.
std::int64_t Int(std::string_view text, int base = 10) {
    const auto v = TryInt(text, base);
    if (!v) throw BadValue{};
    return *v;
}

// Accepts digits only, with no sign or blank, and checks the length first, so a short text throws.
// From "20240315", position 4 and count 2 give 3.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) throw BadValue{};
    int v = 0;
    for (char c : text.substr(pos, count)) {
        if (c < '0' || c > '9') throw BadValue{};
        v = v * 10 + (c - '0');
    }
    return v;
}

// "YYYYMMDD" -> "DD/MM/YYYY", "YYYYMMDDHHMM" -> "DD/MM/YYYY HH:MM" with the regional
// separators; the placeholders of an unknown date stay as they are.
std::string DisplayDate(std::string_view value) {
    // Must come before the digits are read, since a placeholder would otherwise end the rendering.
    if (value.find(kNoDate) != std::string_view::npos) return std::string(value);
    quillet::DateTimeFields f;
    f.year = Digits(value, 0, 4);
    f.month = Digits(value, 4, 2);
    f.day = Digits(value, 6, 2);
    // Any length other than 8 is read as date with time and so needs at least 12 characters; what
    // follows the twelfth is ignored. "202403151230" becomes 15/03/2024 12:30.
    const bool dateOnly = value.size() == 8;
    if (!dateOnly) {
        f.hour = Digits(value, 8, 2);
        f.minute = Digits(value, 10, 2);
    }
    TDateTime dt;
    if (!quillet::TryEncodeDateTime(f, dt)) throw BadValue{};
    return quillet::FormatDateTime(dateOnly ? "DD/MM/YYYY" : "DD/MM/YYYY HH:NN", dt);
}

class Renderer {
public:
    // The sink and the connection are held by reference and must outlive the renderer. The buffer
    // is allocated once and handed to every name lookup.
    Renderer(LineSink& out, const TDokar& dokar)
        : out_(out), dokar_(dokar), buffer_(dokar::kNameTextCapacity) {}

    void Render(pugi::xml_node root, bool withHeader);

private:
    void Header(pugi::xml_node root);
    bool Firmware(pugi::xml_node root);
    void CurrentState(pugi::xml_node s);
    void LastDocument(pugi::xml_node s);
    void Registrations(pugi::xml_node s);
    void RegistrationLines(pugi::xml_node r, const char* dateLabel);
    void CryptoData(pugi::xml_node s);
    void OperatorQueue(pugi::xml_node s);

    // A line for a present element (its text as it stands).
    void Line(pugi::xml_node parent, const char* name, std::string_view label) {
        if (auto v = Text(parent, name)) Print(label, *v);
    }
    // The same, the text trimmed.
    void Trimmed(pugi::xml_node parent, const char* name, std::string_view label) {
        if (auto v = Text(parent, name)) Print(label, TrimView(*v));
    }
    // A line only for a present element with text.
    void NonEmpty(pugi::xml_node parent, const char* name, std::string_view label) {
        if (auto v = Text(parent, name); v && !v->empty()) Print(label, *v);
    }
    // An absent element gives no line, a placeholder is printed as it stands, and any other
    // unreadable date throws.
    void Date(pugi::xml_node parent, const char* name, std::string_view label) {
        if (auto v = Text(parent, name)) Print(label, DisplayDate(TrimView(*v)));
    }
    // `base` is the base the document stores the mask in, 10 unless the caller says otherwise. An
    // empty or malformed mask throws.
    void Bitmask(pugi::xml_node parent, const char* name, std::string_view label,
                 std::uint16_t list, int base = 10) {
        if (auto v = Text(parent, name)) {
            Print(label, dokar_.GetBitmaskStrVal(buffer_.data(), buffer_.size(), list,
                                                 static_cast<ulong32>(Int(*v, base))));
        }
    }
    // Returns its own string, so the text does not depend on the shared buffer, which the next
    // lookup uses again.
    std::string ListName(std::uint16_t list, uchar value) {
        return dokar_.GetListStrVal(buffer_.data(), buffer_.size(), list, 16, value);
    }

    static std::optional<std::string> Text(pugi::xml_node parent, const char* name) {
        return ChildText(parent, name);
    }
    void Print(std::string_view label, std::string_view value) {
        std::string line(label);
        line += value;
        out_.Line(line);
    }

    LineSink& out_;
    const TDokar& dokar_;
    std::vector<uchar> buffer_;
    // Stays 0 when the state section or its phase is absent, which suppresses the date lines that
    // depend on it.
    uchar phase_ = 0;     // LivePhaze: decides which date lines make sense
    int ffdCurrent_ = 0;  // FFDVerCur: the form of the re-registration reason
};

void Renderer::Render(pugi::xml_node root, bool withHeader) {
    out_.Line("Отчет о состоянии ФН");
    if (withHeader) Header(root);
    out_.Line("");
    Line(root, "FNFctNum", "  Заводской номер ФН: ");
    NonEmpty(root, "KKMModel", "  Модель ККТ, куда устанавливался ФН: ");
    NonEmpty(root, "KKMNum", "  Регистрационный номер ККТ: ");
    Date(root, "ErrDate", "  Дата тестирования: ");
    // Without a firmware version there was no communication with the drive, so the remaining
    // sections are not attempted.
    if (!Firmware(root)) return;
    // FNResultCode, CRC, FullDocData, OFDMessage, TLVDoc and the memory areas are for the
    // receiver of the report file; they are not shown.
    if (auto s = root.child("FNCurState")) CurrentState(s);
    if (auto s = root.child("LastDoc")) LastDocument(s);
    // Must follow CurrentState: with phase_ still 0 the end-of-validity line would be dropped, and
    // ffdCurrent_ would choose the wrong form of the reason.
    if (auto s = root.child("RegHist")) Registrations(s);
    if (auto s = root.child("VERESKData")) CryptoData(s);
    if (auto s = root.child("LastOFDMessage")) OperatorQueue(s);
}

// The group titles are printed even when all the elements below them are empty or absent.
void Renderer::Header(pugi::xml_node root) {
    out_.Line("Заголовок");
    out_.Line("  Организация-пользователь ФН: ");
    NonEmpty(root, "OrgUserName", "    Наименование: ");
    NonEmpty(root, "OrgUserINN", "    ИНН: ");
    out_.Line("  Организация, обслуживающая ККТ: ");
    NonEmpty(root, "OrgCTOName", "    Наименование: ");
    NonEmpty(root, "OrgCTOINN", "    ИНН: ");
    out_.Line("  Контактная информация: ");
    NonEmpty(root, "ContactPhone", "    Телефон: ");
    NonEmpty(root, "ContactEMail", "    E-mail: ");
    NonEmpty(root, "Person", "    Контактное лицо: ");

    std::string app = Text(root, "TestAppName").value_or("");
    if (auto ver = Text(root, "TestAppVer")) app += ", вер." + *ver;
    // A name "Test" and version "1.2" give "Test, вер.1.2"; with neither there is no line.
    if (!app.empty()) Print("  Наименование и версия тестового приложения: ", app);
    NonEmpty(root, "FTSerNum", "  Серийный номер коммуникационного адаптера: ");

    if (auto desc = Text(root, "FailureDesc"); desc && !desc->empty()) {
        out_.Line("  Внешнее проявление отказа:");
        std::string_view rest = *desc;
        while (!rest.empty()) {
            // Without a further line break find returns npos, and min turns that into the end of
            // the text. The same guard below keeps remove_prefix from running past the end.
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            std::string_view line = rest.substr(0, end);
            // Text with CR LF endings leaves the CR at the end of the piece. Empty lines are
            // dropped: "a", a blank line and "b" print as two lines.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!line.empty()) Print("    ", line);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    // LivePhase here is the phase at the time of the failure, a different element from LivePhaze
    // in FNCurState. It is not stored in phase_, so it has no influence on the later sections.
    if (auto phase = Text(root, "LivePhase")) {
        Print("  Фаза жизненного цикла ФН на момент возникновения неисправности: ",
              PhaseName(static_cast<uchar>(Int(*phase) & 0xFF)));
    }
    Line(root, "OpCond", "  Соотвествие правилам эксплуатации ФН: ");
}

// Prints the version line in either case, with an explanation in place of a missing version, and
// returns whether there was text to show. Render stops on false.
bool Renderer::Firmware(pugi::xml_node root) {
    std::string text;
    if (auto s = root.child("FNVersion")) {
        text = Text(s, "StrValue").value_or("");
        // An absent type, or one other than "1" and "0", adds no remark.
        const auto type = Text(s, "Type");
        if (type == "1") text += ", (Серийная)";
        if (type == "0") text += ", (Отладочная)";
    }
    const bool answered = !text.empty();
    if (!answered) text = "Нет данных по причине отсутствия коммуникации с ФН";
    out_.Line("");
    Print("Версия ПО: ", text);
    return answered;
}

void Renderer::CurrentState(pugi::xml_node s) {
    out_.Line("");
    out_.Line("Текущее состояние ФН: ");
    if (auto v = Text(s, "LivePhaze")) {
        // Kept for the date conditions below and in Registrations. Only the low byte is used.
        phase_ = static_cast<uchar>(Int(*v) & 0xFF);
        Print("  Фаза жизни: ", ListName(dokar::kListLifePhases, phase_));
    }
    if (auto v = Text(s, "FFDVerCur")) {
        // TryInt and not Int: an unreadable version counts as 0 and is still printed as it stands,
        // without ending the rendering.
        ffdCurrent_ = static_cast<int>(TryInt(*v).value_or(0));
        Print("  Текущая версия ФФД: ", *v);
    }
    if (auto v = Text(s, "CurDoc")) {
        Print("  Текущий документ: ",
              ListName(dokar::kListDocumentTypes, static_cast<uchar>(Int(*v) & 0xFF)));
    }
    // Only the low byte is shown, so 261 prints as 5.
    if (auto v = Text(s, "DocData")) Print("  Данные документа: ", std::to_string(Int(*v) & 0xFF));
    Trimmed(s, "SessState", "  Состояние смены: 0x");
    Bitmask(s, "Flags", "  Флаги предупреждения: ", dokar::kListWarningFlags);
    // In phases 0, 1 and 15 the date is not even parsed, so an unusable value there cannot end the
    // rendering.
    if (phase_ > 1 && phase_ != 15) Date(s, "DateTime", "  Дата/время ФН: ");
    Trimmed(s, "FNNum", "  Номер ФН: ");
    Trimmed(s, "DocNum", "  Номер ФД: ");
    Trimmed(s, "SessNum", "  Номер смены: ");
    Line(s, "RecNum", "  Номер чека: ");
}

void Renderer::LastDocument(pugi::xml_node s) {
    out_.Line("");
    out_.Line("Последний документ ФН:");
    Line(s, "DocType", "  Тип документа: ");
    Line(s, "ConfirmSign", "  Есть подтверждение: ");
    Date(s, "DateTime", "  Дата/время документа: ");
    Trimmed(s, "DocNum", "  Номер ФД: ");
    Line(s, "FP", "  Фискальный признак: ");
    Trimmed(s, "INN", "  ИНН:");
    Trimmed(s, "KKMNum", "  Рег. номер ККМ: ");
    Bitmask(s, "NalogSign", "  Признак налогообложения: ", dokar::kListTaxSystems);
    Bitmask(s, "Mode", "  Режим работы: ", dokar::kListOperatingModes);
    // The 0x belongs to the label and the element's text follows unchanged; nothing is converted
    // or checked.
    Line(s, "Reason", "  Код причины перерегистрации: 0x");
    Trimmed(s, "SessNum", "  Номер смены: ");
    Line(s, "Sum", "  Сумма операции: ");
    if (auto count = Text(s, "UncnfDocCount")) {
        Print("  Кол-во неподтвержденных документов: ", *count);
        // The date has a meaning only while documents are waiting, so it is skipped for a count of
        // 0. The count is printed before it is parsed, so a malformed one is still visible as the
        // last line.
        if (Int(*count) != 0) Date(s, "UncnfDocDate", "  Дата первого неподтвержденного: ");
    }
}

void Renderer::Registrations(pugi::xml_node s) {
    out_.Line("");
    out_.Line("История регистраций ФН:");
    Line(s, "RegCount", "  Кол-во проведенных регистраций: ");
    Line(s, "RegCountRest", "  Кол-во доступных регистраций: ");
    // Tighter than the condition in CurrentState: phases above 15 are left out as well.
    if (phase_ > 1 && phase_ < 15) Date(s, "DateTime", "  Дата окончания срока действия ФН: ");
    if (auto r = s.child("MainReg")) {
        out_.Line("  Регистрация ФН:");
        RegistrationLines(r, "    Дата/время регистрации: ");
    }
    // Re-registrations are shown up to the first one that could not be read.
    for (unsigned n = 1; n <= 33; ++n) {
        char name[16];
        // Two digits with a leading zero, the same element names that UnreadSections looks for:
        // ReReg_01, ReReg_02 and so on.
        std::snprintf(name, sizeof name, "ReReg_%02u", n);
        pugi::xml_node r = s.child(name);
        if (!r) break;
        Print("  Перерегистрация № ", std::to_string(n));
        RegistrationLines(r, "    Дата/время перерегистрации: ");
        // For this version the reason is printed as raw text. For the others it is parsed as a
        // hexadecimal mask and spelled out: "1A" is 26, so the bits 2, 8 and 16 are named. Only
        // that second way can throw.
        if (ffdCurrent_ == 3) {
            Line(r, "Reason", "    Причина перерегистрации: 0x");
        } else {
            Bitmask(r, "Reason", "    Причина перерегистрации: ", dokar::kListReregReasons, 16);
        }
    }
}

// Shared by the first registration and the repeated ones, which differ only in the date label;
// what is specific to re-registrations is printed by the caller.
void Renderer::RegistrationLines(pugi::xml_node r, const char* dateLabel) {
    Date(r, "DateTime", dateLabel);
    Trimmed(r, "INNOFD", "    ИНН ОФД: ");
    Trimmed(r, "INN", "    ИНН: ");
    Trimmed(r, "KKMNum", "    Рег. номер ККМ: ");
    Bitmask(r, "NalogSign", "  Признак налогообложения: ", dokar::kListTaxSystems);
    Bitmask(r, "Mode", "  Режим работы: ", dokar::kListOperatingModes);
    Line(r, "DocNum", "    Номер ФД: ");
    Line(r, "FP", "    Фискальный признак: ");
    Line(r, "DocCount", "    Кол-во проведенных документов: ");
}

// Apart from the date, the values are copied without trimming or conversion, so only the date can
// end the rendering here.
void Renderer::CryptoData(pugi::xml_node s) {
    out_.Line("");
    out_.Line("Данные КС ФН:");
    Line(s, "FNNum", "  Номер ФН: ");
    Line(s, "DocNum", "  Номер ФД: ");
    Line(s, "SessNum", "  Номер смены: ");
    Line(s, "SessState", "  Состояние смены: 0x");
    Date(s, "DateTime", "  Дата/время: ");
    Line(s, "INNOFD", "  ИНН ОФД: ");
    Line(s, "INN", "  ИНН: ");
    Line(s, "KKMNum", "  Рег. номер ККМ: ");
}

// The last section, so a bad date here loses just the date and the count line after it.
void Renderer::OperatorQueue(pugi::xml_node s) {
    out_.Line("");
    out_.Line("Последний документ для ОФД: ");
    Line(s, "DocNum", "  Номер ФД: ");
    Date(s, "DateTime", "  Дата/время документа: ");
    Line(s, "MessCount", "  Всего документов для ОФД: ");
}

}  // namespace

RenderResult RenderReportText(LineSink& memo, const TDokar& connection,
                              const ReportDocument& document, bool withHeader) {
    pugi::xml_node root = document.Root();
    // Checked before anything is printed, so without a report the sink receives nothing.
    if (!root) return RenderResult::NoReport;
    try {
        // A new Renderer for each call makes the phase and format version start at 0 and not carry
        // over from an earlier report.
        Renderer(memo, connection).Render(root, withHeader);
    } catch (const BadValue&) {
        // The sink then holds an incomplete text; the caller learns of it only through this
        // result.
        return RenderResult::BadValue;
    }
    return RenderResult::Rendered;
}

}  // namespace tavrel
