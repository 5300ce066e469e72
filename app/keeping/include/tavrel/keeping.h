// The application's side of the archive store: which store the settings name, adding any file
// the program makes (told by content: archive, notification file or certified test report), and
// the automatic keeping after a download or a save, which never fails the download or the save.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

// After a download or a save: when store/Auto is on, opens the store of the settings and adds
// the file. Returns what to tell the user when the file was not stored (empty when it was, or
// when keeping is off); never throws.
std::string KeepWrittenFile(const TAppOptions& options, const std::filesystem::path& file);

// One line for the user about an import ("a.fnc: 320 новых документов, …").
std::string DescribeResult(const std::filesystem::path& file, const store::ImportResult& result);

}  // namespace tavrel::keeping
