// The product's names, the same in the window and the command-line tool: every report carries the
// title line as its TestAppName, whichever front end made it.
#pragma once

namespace tavrel::documents {

// The display name: the window's caption.
inline constexpr const char* kDisplayName = "Таврель";
// The title line: the about page, a report's TestAppName, the program text of archive files.
inline constexpr const char* kTitleLine = "Таврель — тест фискального накопителя";

}  // namespace tavrel::documents
