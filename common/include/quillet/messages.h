// Messages for people in the user's language. The programs' own texts for people (help, usage
// and error messages) are written in English and translated through the "tavrel" catalogue:
// Russian under a Russian locale, English otherwise. Texts of fixed formats — the protocol, the
// report, archive texts, the drive's and the libraries' fixed Russian messages — never pass
// through here. The catalogue is a data file ("locale/ru/LC_MESSAGES/tavrel.mo"), found as the
// other data files are; without it every text stays English. Windows builds speak English.
#pragma once

namespace quillet {

// Chooses the language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and finds the
// catalogue. Only the language of messages changes: numbers, dates and character classes keep
// the "C" rules the formats need. Call once, first thing in main.
void InitMessages();

// `english` in the user's language; `english` itself when the catalogue has no translation.
const char* Tr(const char* english);

}  // namespace quillet

// Marks a text for the catalogue where it is defined and translated later with Tr (a table's
// entries, for instance).
#define N_(text) text
