// Scenario files: JSON (nlohmann-json) to Scenario, with messages that name the faulty field.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "calendar.h"
#include "documents_tlv.h"
#include "fnemu/scenario.h"
#include "platform/platform.h"
#include "quillet/data_files.h"

namespace fnemu {
namespace {

using nlohmann::json;


struct ParseError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw ParseError{path + ": " + what};
}

// One JSON object being read: every key must be known, so a typing error is reported, not
// silently ignored.
class Obj {
public:
    Obj(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) Fail(path_.empty() ? "scenario" : path_, "expected an object");
    }
    ~Obj() noexcept(false) {
        if (std::uncaught_exceptions()) return;
        for (const auto& [key, value] : j_.items())
            if (!seen_.count(key)) Fail(Path(key), "unknown field");
    }
    const json* Get(const std::string& key) {
        seen_.insert(key);
        auto it = j_.find(key);
        return it == j_.end() || it->is_null() ? nullptr : &*it;
    }
    std::string Path(const std::string& key) const {
        return path_.empty() ? key : path_ + "." + key;
    }

    template <typename T>
    void Uint(const std::string& key, T& out, std::uint64_t max = std::numeric_limits<T>::max()) {
        if (const json* v = Get(key)) out = T(ReadUint(*v, Path(key), max));
    }
    void Bool(const std::string& key, bool& out) {
        if (const json* v = Get(key)) {
            if (!v->is_boolean()) Fail(Path(key), "expected true or false");
            out = v->get<bool>();
        }
    }
    void Text(const std::string& key, std::string& out, std::size_t maxLen = 4096) {
        if (const json* v = Get(key)) {
            if (!v->is_string()) Fail(Path(key), "expected a text");
            out = v->get<std::string>();
            if (out.size() > maxLen)
                Fail(Path(key), "longer than " + std::to_string(maxLen) + " characters");
        }
    }
    void Time(const std::string& key, Moment& out) {
        if (const json* v = Get(key)) {
            auto m = v->is_string() ? ParseMoment(v->get<std::string>()) : std::nullopt;
            if (!m) Fail(Path(key), "expected a date \"YYYY-MM-DD[ HH:MM[:SS]]\" in 2000-2037");
            out = *m;
        }
    }
    void Hex(const std::string& key, std::vector<std::uint8_t>& out) {
        if (const json* v = Get(key)) out = ReadHex(*v, Path(key));
    }

    static std::uint64_t ReadUint(const json& v, const std::string& path, std::uint64_t max) {
        std::uint64_t n = 0;
        if (v.is_number_unsigned()) {
            n = v.get<std::uint64_t>();
        } else if (v.is_string()) {  // "0x30" or "48"
            const std::string s = v.get<std::string>();
            std::size_t used = 0;
            try {
                n = std::stoull(s, &used, 0);
            } catch (...) {
                used = 0;
            }
            if (used == 0 || used != s.size()) Fail(path, "expected a number, got \"" + s + "\"");
        } else {
            Fail(path, "expected a non-negative whole number");
        }
        if (n > max) Fail(path, "must be at most " + std::to_string(max));
        return n;
    }
    static std::vector<std::uint8_t> ReadHex(const json& v, const std::string& path) {
        if (!v.is_string()) Fail(path, "expected a hexadecimal text");
        std::string digits;
        for (char c : v.get<std::string>()) {
            if (c == ' ' || c == ':' || c == '-') continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail(path, std::string("not a hexadecimal digit: '") + c + "'");
            digits += c;
        }
        if (digits.size() % 2) Fail(path, "odd number of hexadecimal digits");
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < digits.size(); i += 2)
            out.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return out;
    }

private:
    const json& j_;
    std::string path_;
    std::set<std::string> seen_;
};

const json& Array(const json* v, const std::string& path) {
    if (!v->is_array()) Fail(path, "expected a list");
    return *v;
}

void ReadDrive(const json& j, Scenario& s) {
    Obj o(j, "drive");
    o.Text("number", s.number, 16);
    o.Uint("phase", s.phase);
    o.Uint("currentDocument", s.currentDocument);
    o.Uint("documentData", s.documentData);
    o.Uint("warnings", s.warnings);
    o.Uint("ffdCurrent", s.ffdCurrent);
    o.Uint("ffdDrive", s.ffdDrive);
    o.Text("firmware", s.firmware, 16);
    o.Uint("firmwareKind", s.firmwareKind);
    o.Text("infoText", s.infoText, 64);
    o.Text("layoutVersion", s.layoutVersion, 16);
    o.Uint("layoutFirst", s.layoutFirst);
    o.Uint("layout", s.layout);
    o.Uint("serviceByte", s.serviceByte);
    o.Bool("startPagesProbe", s.startPagesProbe);
    o.Bool("largePages", s.largePages);
    o.Time("validTo", s.validTo);
    o.Uint("registrationsLeft", s.registrationsLeft);
    o.Time("clock", s.clock);
    o.Uint("shiftState", s.shiftStateOverride);
}

void ReadRegistrations(const json* v, Scenario& s) {
    const json& a = Array(v, "registrations");
    for (std::size_t i = 0; i < a.size(); ++i) {
        Obj o(a[i], "registrations[" + std::to_string(i) + "]");
        Registration r;
        o.Uint("document", r.document);
        if (r.document == 0) Fail(o.Path("document"), "required, at least 1");
        o.Time("dateTime", r.dateTime);
        o.Text("inn", r.inn, 12);
        o.Text("regNumber", r.regNumber, 20);
        o.Text("ofdInn", r.ofdInn, 12);
        o.Text("userName", r.userName, 256);
        o.Text("address", r.address, 256);
        o.Text("place", r.place, 256);
        o.Text("ofdName", r.ofdName, 256);
        o.Text("senderEmail", r.senderEmail, 64);
        o.Text("kktNumber", r.kktNumber, 20);
        o.Text("kktVersion", r.kktVersion, 16);
        o.Uint("taxation", r.taxation);
        o.Uint("mode", r.mode);
        o.Uint("modeExt", r.modeExt);
        o.Uint("reason", r.reason);
        o.Uint("ffd", r.ffd);
        o.Uint("kktFfd", r.kktFfd);
        o.Uint("fp", r.fp);
        if (!s.registrations.empty() && r.document <= s.registrations.back().document)
            Fail(o.Path("document"), "registrations must be listed in document order");
        s.registrations.push_back(r);
    }
}

void ReadDocuments(const json* v, Scenario& s) {
    const json& a = Array(v, "archive.documents");
    for (std::size_t i = 0; i < a.size(); ++i) {
        Obj o(a[i], "archive.documents[" + std::to_string(i) + "]");
        ListedDocument d;
        o.Uint("number", d.number);
        if (d.number == 0) Fail(o.Path("number"), "required, at least 1");
        o.Uint("type", d.type);
        static const std::set<int> kTypes = {1, 2, 3, 4, 5, 6, 7, 11, 21, 31, 41};
        if (!kTypes.count(d.type)) Fail(o.Path("type"), "not a document type of the drive");
        o.Time("dateTime", d.dateTime);
        o.Bool("zeroDate", d.zeroDate);
        o.Uint("fp", d.fp);
        if (const json* c = o.Get("confirmed")) {
            if (!c->is_boolean()) Fail(o.Path("confirmed"), "expected true or false");
            d.confirmed = c->get<bool>();
        }
        o.Uint("shift", d.shift);
        o.Uint("operType", d.operType);
        o.Uint("sum", d.sum, 0xFFFFFFFFFFull);
        o.Bool("longForm", d.longForm);
        if (const json* am = o.Get("amounts")) {
            const json& list = Array(am, o.Path("amounts"));
            if (list.size() > 11) Fail(o.Path("amounts"), "at most 11 amounts");
            for (std::size_t k = 0; k < list.size(); ++k)
                d.amounts[k] = Obj::ReadUint(
                    list[k], o.Path("amounts") + "[" + std::to_string(k) + "]", 0xFFFFFFFFFFull);
        }
        o.Text("text", d.text, 64);
        o.Uint("items", d.items, kMaxReceiptItems);
        if (d.items && d.type != 3 && d.type != 4 && d.type != 31 && d.type != 41)
            Fail(o.Path("items"), "only receipts carry items");
        o.Uint("unconfirmedCount", d.uncnfCount);
        o.Time("unconfirmedDate", d.uncnfDate);
        s.documents.push_back(std::move(d));
    }
    std::sort(s.documents.begin(), s.documents.end(),
              [](const auto& x, const auto& y) { return x.number < y.number; });
    for (std::size_t i = 1; i < s.documents.size(); ++i)
        if (s.documents[i].number == s.documents[i - 1].number)
            Fail("archive.documents",
                 "document " + std::to_string(s.documents[i].number) + " is listed twice");
}

void ReadArchive(const json& j, Scenario& s) {
    Obj o(j, "archive");
    if (const json* g = o.Get("generate")) {
        Obj go(*g, "archive.generate");
        ArchiveGenerator gen;
        go.Uint("documents", gen.documents, 4000000);
        go.Uint("shifts", gen.shifts, 65000);
        if (gen.shifts == 0) Fail(go.Path("shifts"), "at least 1");
        go.Uint("unconfirmedEvery", gen.unconfirmedEvery);
        go.Uint("longEvery", gen.longEvery);
        go.Uint("lastItems", gen.lastItems, kMaxReceiptItems);
        go.Uint("seed", gen.seed);
        go.Time("start", gen.start);
        s.generator = gen;
    }
    if (const json* d = o.Get("documents")) ReadDocuments(d, s);
}

void ReadQueue(const json& j, const std::string& path, QueueSpec& q) {
    Obj o(j, path);
    o.Uint("count", q.count);
    o.Uint("firstDocument", q.firstDocument);
    o.Uint("exchangeState", q.exchangeState);
    o.Hex("message", q.message);
    if (q.message.size() > 30000) Fail(o.Path("message"), "longer than 30000 bytes");
}

void ReadArea(const json& j, const std::string& path, AreaSpec& a) {
    Obj o(j, path);
    o.Uint("address", a.address);
    o.Hex("hex", a.bytes);
    if (a.bytes.size() > 4096) Fail(o.Path("hex"), "longer than 4096 bytes");
}

FaultKind ReadFaultKind(const std::string& kind, const std::string& path, bool& data) {
    static const std::pair<const char*, FaultKind> kLine[] = {
        {"silence", FaultKind::Silence},       {"nak", FaultKind::Nak},
        {"ackPause", FaultKind::AckPause},     {"badCrc", FaultKind::BadCrc},
        {"answerCode", FaultKind::AnswerCode}, {"delay", FaultKind::Delay},
        {"dropByte", FaultKind::DropByte},     {"cutLine", FaultKind::CutLine}};
    data = false;
    for (const auto& [name, k] : kLine)
        if (kind == name) return k;
    static const char* kData[] = {"missingDocument", "missingConfirmations", "shiftGap",
                                  "erasedFrom"};
    for (const char* name : kData)
        if (kind == name) {
            data = true;
            return FaultKind::Silence;
        }
    Fail(path, "unknown fault \"" + kind +
                   "\" (silence, nak, ackPause, badCrc, answerCode, delay, dropByte, cutLine, "
                   "missingDocument, missingConfirmations, shiftGap, erasedFrom)");
}

void ReadFaults(const json* v, Scenario& s) {
    const json& a = Array(v, "faults");
    for (std::size_t i = 0; i < a.size(); ++i) {
        Obj o(a[i], "faults[" + std::to_string(i) + "]");
        std::string kind;
        o.Text("kind", kind);
        bool data = false;
        const FaultKind k = ReadFaultKind(kind, o.Path("kind"), data);
        if (data) {
            DataFaults& d = s.dataFaults;
            if (kind == "missingDocument") {
                std::uint32_t n = 0;
                o.Uint("document", n);
                if (n == 0) Fail(o.Path("document"), "required, at least 1");
                d.missingDocuments.push_back(n);
            } else if (kind == "missingConfirmations") {
                std::uint32_t from = 0, to = 0;
                o.Uint("from", from);
                o.Uint("to", to);
                if (from == 0 || to < from) Fail(o.Path("to"), "needs 1 <= from <= to");
                d.unconfirmed.emplace_back(from, to);
            } else if (kind == "shiftGap") {
                o.Uint("after", d.shiftGapAfter);
                d.shiftGapBy = 1;
                o.Uint("by", d.shiftGapBy);
            } else {
                o.Uint("document", d.erasedFrom);
                if (d.erasedFrom == 0) Fail(o.Path("document"), "required, at least 1");
            }
            continue;
        }
        FaultRule r;
        r.kind = k;
        if (const json* c = o.Get("command"))
            r.command = std::uint8_t(Obj::ReadUint(*c, o.Path("command"), 255));
        o.Uint("skip", r.skip);
        o.Uint("times", r.times);
        o.Uint("ms", r.ms, 600000);
        o.Uint("code", r.code);
        if (const json* off = o.Get("offset"))
            r.offset = std::uint32_t(Obj::ReadUint(*off, o.Path("offset"), 0xFFFF));
        if ((k == FaultKind::AckPause || k == FaultKind::Delay) && r.ms == 0)
            Fail(o.Path("ms"), "required for this fault");
        if (k == FaultKind::AnswerCode && r.code == 0) Fail(o.Path("code"), "required, not 0");
        s.faults.push_back(r);
    }
}

void ReadLine(const json& j, LineSpec& line) {
    Obj o(j, "line");
    o.Uint("pauseEvery", line.pauseEvery, 30720);
    o.Uint("pauseMs", line.pauseMs, 5000);
    if (const json* v = o.Get("adapter")) {
        Obj a(*v, "line.adapter");
        std::string kind = "none";
        a.Text("kind", kind);
        const auto spec = ParseAdapter(kind);
        if (!spec || kind.find(':') != std::string::npos)
            Fail(a.Path("kind"), "expected \"none\", \"ftdi\" or \"cdc\"");
        line.adapter = *spec;
        a.Uint("latencyMs", line.adapter.latencyMs, 255);
        if (line.adapter.latencyMs == 0) Fail(a.Path("latencyMs"), "at least 1");
    }
}

void ReadRoot(const json& j, Scenario& s) {
    Obj o(j, "");
    if (const json* v = o.Get("drive")) ReadDrive(*v, s);
    if (const json* v = o.Get("registrations")) ReadRegistrations(v, s);
    if (const json* v = o.Get("archive")) ReadArchive(*v, s);
    if (const json* v = o.Get("operatorQueue")) ReadQueue(*v, "operatorQueue", s.operatorQueue);
    if (const json* v = o.Get("notificationQueue"))
        ReadQueue(*v, "notificationQueue", s.notificationQueue);
    if (const json* v = o.Get("markingNotifications")) {
        Obj m(*v, "markingNotifications");
        m.Bool("supported", s.marking.supported);
        m.Uint("count", s.marking.count);
        m.Uint("first", s.marking.first);
        m.Uint("size", s.marking.size, 30000);
        m.Uint("corrupt", s.marking.corrupt);
        m.Uint("statusSurplus", s.marking.statusSurplus);
        if (s.marking.size < 4)
            Fail(m.Path("size"), "at least 4 bytes (the record carries its CRC)");
    }
    if (const json* v = o.Get("memory")) {
        Obj m(*v, "memory");
        m.Uint("lastPage", s.memory.lastPage);
        m.Uint("freePages", s.memory.freePages);
        m.Uint("ofdFreePages", s.memory.ofdFreePages);
    }
    if (const json* v = o.Get("logArea")) ReadArea(*v, "logArea", s.logArea);
    if (const json* v = o.Get("saveArea")) ReadArea(*v, "saveArea", s.saveArea);
    o.Hex("lastErrors", s.lastErrors);
    o.Hex("counters", s.counters);
    if (const json* v = o.Get("blocks")) {
        if (!v->is_object()) Fail("blocks", "expected an object of command: hex");
        for (const auto& [key, value] : v->items()) {
            const auto code = std::uint8_t(Obj::ReadUint(json(key), "blocks." + key, 255));
            if (code != 0x28 && code != 0x54 && code != 0x57)
                Fail("blocks." + key, "blocks are read with 0x28, 0x54 or 0x57");
            s.blocks.emplace_back(code, Obj::ReadHex(value, "blocks." + key));
        }
    }
    if (const json* v = o.Get("line")) ReadLine(*v, s.line);
    if (const json* v = o.Get("faults")) ReadFaults(v, s);
}

// Cross-field checks and derived values.
void Complete(Scenario& s) {
    std::uint32_t last = s.generator ? s.generator->documents : 0;
    if (!s.documents.empty()) last = std::max(last, s.documents.back().number);
    for (const auto& r : s.registrations) {
        if (s.generator && r.document > s.generator->documents)
            Fail("registrations", "registration document " + std::to_string(r.document) +
                                      " lies beyond the generated archive");
        last = std::max(last, r.document);
    }
    s.lastDocument = last;
    if (s.registrations.size() + s.registrationsLeft > 255)
        Fail("drive.registrationsLeft", "more than 255 registrations in all");
    if (s.operatorQueue.count > 0 && s.operatorQueue.firstDocument == 0)
        s.operatorQueue.firstDocument = s.lastDocument >= s.operatorQueue.count
                                            ? s.lastDocument - s.operatorQueue.count + 1
                                            : 1;
    if (s.notificationQueue.count > 0 && s.notificationQueue.firstDocument == 0)
        s.notificationQueue.firstDocument = s.operatorQueue.firstDocument
                                                ? s.operatorQueue.firstDocument
                                                : std::max<std::uint32_t>(s.lastDocument, 1);
}

}  // namespace

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scenario `text`, laid over `base` when one is given.
std::optional<Scenario> Parse(const std::string_view* base, std::string_view text,
                              std::string* error) {
    try {
        json j = json::parse(text.begin(), text.end());
        if (base) {
            json merged = json::parse(base->begin(), base->end());
            // A merge patch (RFC 7386) keeps the object checks of the reader: a scenario that is
            // no object stays one that is refused.
            if (merged.is_object() && j.is_object()) {
                merged.merge_patch(j);
                j = std::move(merged);
            }
        }
        Scenario s;
        ReadRoot(j, s);
        Complete(s);
        return s;
    } catch (const ParseError& e) {
        if (error) *error = e.message;
    } catch (const json::parse_error& e) {
        if (error) *error = std::string("not valid JSON: ") + e.what();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

}  // namespace

std::optional<Scenario> ParseScenario(std::string_view text, std::string* error) {
    return Parse(nullptr, text, error);
}

std::optional<Scenario> ParseScenarioOver(std::string_view base, std::string_view text,
                                          std::string* error) {
    return Parse(&base, text, error);
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error) {
    const auto text = ReadWhole(path);
    if (!text) {
        if (error) *error = path + ": cannot be opened";
        return std::nullopt;
    }
    const std::string basePath = DefaultScenarioPath();
    const auto base = ReadWhole(basePath);
    if (!base) {
        if (error)
            *error = basePath + ": cannot be opened (the default drive, which " + path +
                     " is laid over)";
        return std::nullopt;
    }
    std::string why;
    auto s = ParseScenarioOver(*base, *text, &why);
    if (!s && error) *error = path + ": " + why;
    return s;
}

std::string DefaultScenarioPath() {
    constexpr std::string_view kDefault = "scenarios/default.json";
    const std::filesystem::path program = quillet::ProgramFolder();
    const auto found = quillet::FindDataFile(kDefault, {program});
    // Not found: the place beside the program, for the message that names the missing file.
    return (found ? *found : program / kDefault).string();
}

std::optional<AdapterSpec> ParseAdapter(std::string_view name) {
    AdapterSpec spec;
    if (name == "none") return spec;
    if (name == "cdc") {
        spec.kind = AdapterKind::Cdc;
        return spec;
    }
    if (!name.starts_with("ftdi")) return std::nullopt;
    spec.kind = AdapterKind::Ftdi;
    name.remove_prefix(4);
    if (name.empty()) return spec;
    if (name.front() != ':' || name.size() < 2 || name.size() > 4) return std::nullopt;
    std::uint32_t ms = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + std::uint32_t(c - '0');
    }
    if (ms < 1 || ms > 255) return std::nullopt;
    spec.latencyMs = ms;
    return spec;
}

}  // namespace fnemu
