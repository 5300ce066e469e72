// One virtual fiscal drive, as a JSON scenario describes it: identity, life state, registrations,
// the fiscal archive (listed documents and/or a generated archive computed on demand), queues,
// service areas and the faults the drive plays.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnemu {

// Moments are seconds since 1970-01-01 00:00 read as a calendar value without any time zone.
using Moment = std::uint32_t;

// One registration or re-registration report; the fields the registration reports carry.
struct Registration {
    std::uint32_t document = 0;  // number of the report in the archive
    Moment dateTime = 0;
    std::string inn;        // user's taxpayer number (tag 1018), 12 characters on the wire
    std::string regNumber;  // registration number of the cash register (tag 1037), 20 characters
    std::string ofdInn;     // operator's taxpayer number (tag 1017), 12 characters
    std::string userName;   // user's name (tag 1048), UTF-8
    std::string address;    // settlement address (tag 1009), UTF-8; may be empty
    std::string place;      // place of settlement (tag 1187), UTF-8, may hold line breaks
    std::string ofdName;    // operator's name (tag 1046)
    std::string senderEmail;  // e-mail address receipts are sent from (tag 1117)
    std::string kktNumber;    // factory number of the cash register (tag 1013)
    std::string kktVersion;   // version of the cash register (tag 1188)
    std::uint8_t taxation = 1;  // taxation systems mask (tag 1062)
    std::uint8_t mode = 0;      // operating modes mask (bit value 2: autonomous mode)
    std::uint8_t modeExt = 0;   // extended operating modes
    std::uint32_t reason = 0;   // re-registration reasons (0 for the first registration)
    std::uint8_t ffd = 2;  // document format code (tag 1209): 1 = 1.0, 2 = 1.05, 3 = 1.1, 4 = 1.2
    std::uint8_t kktFfd = 2;  // format version of the register (tag 1189)
    std::uint32_t fp = 0;     // fiscal sign; 0 = derived from the seed
    bool operator==(const Registration&) const = default;
};

// A document listed in the scenario (it replaces a generated document of the same number).
struct ListedDocument {
    std::uint32_t number = 0;
    std::uint8_t type = 3;  // 1 registration, 2 shift opening, 3 receipt, 4 correction receipt,
                            // 5 shift closing, 6 drive closure, 11 re-registration, 21 state report
    Moment dateTime = 0;    // 0 = a minute per document number
    bool zeroDate = false;  // stored with all date bytes zero (clock never set)
    std::uint32_t fp = 0;   // 0 = derived from the seed
    std::optional<bool> confirmed;            // empty = by the archive's rules
    std::uint16_t shift = 0;                  // types 2 and 5
    std::uint8_t operType = 1;                // receipts
    std::uint64_t sum = 0;                    // receipts, in hundredths
    bool longForm = false;                    // receipts: stored with flags, amounts and text
    std::array<std::uint64_t, 11> amounts{};  // long form; a nonzero amount sets its flag bit
    std::string text;                         // long form, UTF-8, at most 16 characters
    std::uint32_t uncnfCount = 0;             // type 21
    Moment uncnfDate = 0;                     // type 21
    std::uint16_t items = 0;  // receipts: item structures (tag 1059) with Russian product names
    bool operator==(const ListedDocument&) const = default;
};

// "N documents over M shifts": registration reports where the registrations say, shifts of
// equal length (opening, receipts, closing) in between; everything else from the seed.
struct ArchiveGenerator {
    std::uint32_t documents = 0;  // the last document number
    std::uint32_t shifts = 1;
    std::uint32_t unconfirmedEvery = 0;  // every K-th document lacks its confirmation (0: none)
    std::uint32_t longEvery = 0;         // every K-th receipt is stored in the long form (0: none)
    std::uint16_t lastItems = 0;  // items of the last document when it is a receipt (0: none)
    std::uint64_t seed = 1;
    Moment start = 0;  // opening of the first shift
    bool operator==(const ArchiveGenerator&) const = default;
};

enum class FaultKind : std::uint8_t {
    Silence,     // no answer at all
    Nak,         // NAK to the frame; the answer waits for the host's ENQ
    AckPause,    // ACK, then `ms` of silence, then the answer
    BadCrc,      // answer frame with a wrong CRC
    AnswerCode,  // answer with code `code` and no data
    Delay,       // `ms` more before the answer
    DropByte,    // byte `offset` of the answer frame is not sent
    CutLine,     // only the first `offset` bytes of the answer frame are sent
};

// A line fault: applies to frames with `command` (any frame when empty); the first `skip`
// matching frames are served normally, then `times` frames are affected (0 = all of them).
struct FaultRule {
    FaultKind kind = FaultKind::Silence;
    std::optional<std::uint8_t> command;
    std::uint32_t skip = 0;
    std::uint32_t times = 0;
    std::uint32_t ms = 0;
    std::uint8_t code = 0;
    std::optional<std::uint32_t> offset;  // DropByte / CutLine; empty = the middle of the frame
    bool operator==(const FaultRule&) const = default;
};

// Faults in the stored data.
struct DataFaults {
    std::vector<std::uint32_t> missingDocuments;  // absent from the archive
    std::vector<std::pair<std::uint32_t, std::uint32_t>>
        unconfirmed;                  // ranges without confirmation
    std::uint16_t shiftGapAfter = 0;  // shifts after this one are numbered `shiftGapBy` higher
    std::uint16_t shiftGapBy = 0;
    std::uint32_t erasedFrom = 0;  // raw memory reads erased from this document on (0: none)
    bool operator==(const DataFaults&) const = default;
};

struct QueueSpec {  // operator messages and plain notifications waiting to be sent
    std::uint16_t count = 0;
    std::uint32_t firstDocument = 0;  // 0: the last `count` documents
    std::uint8_t exchangeState = 0;
    std::vector<std::uint8_t> message;  // the oldest message; empty = built from its document
    bool operator==(const QueueSpec&) const = default;
};

struct MarkingSpec {        // marking notifications kept by the drive
    bool supported = true;  // false: 0xD3-0xD6 answer "wrong state"
    std::uint16_t count = 0;
    std::uint32_t first = 1;
    std::uint16_t size = 300;         // bytes per notification
    std::uint32_t corrupt = 0;        // number of one notification kept with a wrong CRC (0: none)
    std::uint16_t statusSurplus = 0;  // added to the count of the 0xD6 status (a disagreeing drive)
    bool operator==(const MarkingSpec&) const = default;
};

struct MemoryStats {
    std::uint32_t lastPage = 0;  // 0: derived from the archive's size
    std::uint32_t freePages = 40000;
    std::uint32_t ofdFreePages = 2000;
    bool operator==(const MemoryStats&) const = default;
};

struct AreaSpec {  // a log or save area
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const AreaSpec&) const = default;
};

// The USB serial adapter between the drive and the host; it changes only when the drive's bytes
// reach the host (host-to-drive bytes pass as they are).
enum class AdapterKind : std::uint8_t {
    None,  // bytes reach the host as they leave the line
    Ftdi,  // FTDI chip: 64-byte USB packets carrying 62 data bytes, sent when full or when the
           // latency timer runs out
    Cdc,   // USB CDC ACM device: what arrived reaches the host once per 1 ms USB frame
};

struct AdapterSpec {
    AdapterKind kind = AdapterKind::None;
    std::uint32_t latencyMs = 16;  // Ftdi: the latency timer
    bool operator==(const AdapterSpec&) const = default;
};

// How the drive's answers cross the line when pacing is on.
struct LineSpec {
    std::uint32_t pauseEvery = 0;  // a pause after every this many bytes of an answer (0: none)
    std::uint32_t pauseMs = 0;     // its length, as a drive that reads its memory while it sends
    AdapterSpec adapter;
    bool operator==(const LineSpec&) const = default;
};

struct Scenario {
    // Identity and state.
    std::string number = "9999078900001234";  // 16 characters
    std::uint8_t phase = 3;                   // life phase (3: fiscal mode)
    std::uint8_t currentDocument = 0;
    std::uint8_t documentData = 0;
    std::uint8_t warnings = 0;
    std::uint8_t ffdCurrent = 2;  // 0x3A: format version in use
    std::uint8_t ffdDrive = 4;    // 0x3A: format version the drive supports
    std::string firmware = "fn-2 v2.0.15";
    std::uint8_t firmwareKind = 1;
    std::string infoText = "VIRTUAL FISCAL DRIVE";  // 0x3F, 64 characters
    std::string layoutVersion = "v2.0.15";          // 0x6C text
    std::uint8_t layoutFirst = 1;                   // 0x6C first byte
    std::uint8_t layout = 112;                      // 0x6C second byte: archive layout code
    std::uint8_t serviceByte = 0x5A;                // required first byte of every 0x64
    bool startPagesProbe = true;  // 0x64/0x66 accepted (and 2-byte 0x6D addresses)
    bool largePages = false;      // 0x71 third field 512
    Moment validTo = 0;
    std::uint8_t registrationsLeft = 29;
    Moment clock = 0;                        // 0: the time of the last document plus one hour
    std::uint8_t shiftStateOverride = 0xFF;  // 0xFF: open when the last shift is not closed

    std::vector<Registration> registrations;
    std::vector<ListedDocument> documents;
    std::optional<ArchiveGenerator> generator;
    std::uint32_t lastDocument = 0;  // computed: the highest document number

    QueueSpec operatorQueue;
    QueueSpec notificationQueue;
    MarkingSpec marking;
    MemoryStats memory;
    AreaSpec logArea;
    AreaSpec saveArea;
    std::vector<std::uint8_t> lastErrors;                                    // 0x35
    std::vector<std::uint8_t> counters;                                      // 0x70
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> blocks;  // 0x28/0x54/0x57

    LineSpec line;
    std::vector<FaultRule> faults;
    DataFaults dataFaults;
    bool operator==(const Scenario&) const = default;
};

// Parses a scenario as it stands: what it leaves out keeps the built-in values above (no
// registrations, no archive). On failure returns nothing and, when `error` is given, a message
// that names the field ("registrations[1].document: expected a number").
std::optional<Scenario> ParseScenario(std::string_view json, std::string* error);
// Parses a scenario laid over `base` (both JSON texts): objects are merged field by field, a
// value given (a number, a text, a list) replaces the base's, null takes the base's out.
std::optional<Scenario> ParseScenarioOver(std::string_view base, std::string_view json,
                                          std::string* error);
// A scenario file, laid over the default drive (the file at DefaultScenarioPath()), so that a
// file writes only what differs; `error` starts with the file's path.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

// emulator/scenarios/default.json in the source tree, or scenarios/default.json beside the program.
std::string DefaultScenarioPath();

// Reads an adapter name as `--adapter` takes it: "none", "cdc", "ftdi" or "ftdi:N" (latency
// timer of N ms, 1-255); nothing when the name is not one of these.
std::optional<AdapterSpec> ParseAdapter(std::string_view name);

}  // namespace fnemu
