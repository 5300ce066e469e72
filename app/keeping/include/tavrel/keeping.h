// The application's side of the archive store: which store the settings name, adding any file
// the program makes (told by content: archive, notification file or certified test report), and
// the automatic keeping after a download or a save, which never fails the download or the save.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"
#include "tavrel/documents/certificate.h"
#include "tavrel/settings.h"

namespace tavrel::keeping {

// The store of the settings (store/Url; the default SQLite file when empty), or of `url` when
// it is not empty. The sealed store password of the settings goes with a PostgreSQL string that
// names the store it was saved for (host, port, database and user), unless PGPASSWORD is set.
store::Location StoreLocation(const TAppOptions& options, const std::string& url = {});

// Adds one file by its content. A test report is kept only with a valid certificate: a report
// that fails its check is refused (its facts cannot be trusted, and a centre's store should hold
// only the reports it issued). False when the store failed (Error() of the store says why);
// true otherwise, `result` telling added, already there or refused with the reason.
bool AddFile(store::Store& store, const std::filesystem::path& file,
             const documents::CertificateConstant& constant, store::ImportResult& result,
             const store::Progress& progress = {});

// What became of a file written by a download or a save.
struct KeepOutcome {
    enum class State { Off, Kept, Refused, Failed };
    State state = State::Off;  // Off: store/Auto is off; Kept: added or there already
    std::string where;  // the store: its SQLite file, or its PostgreSQL string without the password
    store::ImportResult result;  // Kept, Refused
    std::string error;           // Failed: why
};

// After a download or a save: when store/Auto is on, opens the store of the settings and adds
// the file. Never throws: a store out of reach is an outcome like any other.
KeepOutcome KeepWrittenFile(const TAppOptions& options, const std::filesystem::path& file);

// The words of the lines about keeping, as printf formats: the window's are Russian
// (WindowKeepingTexts), the command line's come through its message catalogue.
struct KeepingTexts {
    const char* documents;      // store, new, known: the archive's documents kept
    const char* notifications;  // store, new, known
    const char* report;         // store
    const char* alreadyThere;   // store: a file of the same content was kept before
    const char* refused;        // store, why
    const char* failed;         // store, why
    const char* documentConflict;      // number, drive, kept sign, new sign
    const char* notificationConflict;  // number, drive
    const char* noSign;                // in place of a sign a document does not carry
    const char* more;                  // how many conflicts are not shown
    const char* firstKept;             // drive: where the conflicts are listed
};
const KeepingTexts& WindowKeepingTexts();

// The lines to tell after a download or a save: where the file was kept (or why it was not),
// then its conflicts; none when keeping is off. At most `shown` conflicts are named.
inline constexpr std::size_t kShownConflicts = 10;
std::vector<std::string> KeepingLines(const KeepOutcome& kept, const KeepingTexts& texts,
                                      std::size_t shown = kShownConflicts);
// One line for each of the first `shown` conflicts, a line for the rest, and a line that tells
// which version stays; none without conflicts.
std::vector<std::string> ConflictLines(const std::vector<store::Conflict>& conflicts,
                                       const KeepingTexts& texts,
                                       std::size_t shown = kShownConflicts);

// One line for the user about an import ("a.fnc: 320 новых документов, …").
std::string DescribeResult(const std::filesystem::path& file, const store::ImportResult& result);

}  // namespace tavrel::keeping
