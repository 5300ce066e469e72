// Passwords in PostgreSQL connection strings: found in both forms libpq reads (key=value words
// and postgresql:// URIs), without libpq where the string may not even parse.
#include <libpq-fe.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.h"

namespace store {

namespace {

using Span = std::pair<std::size_t, std::size_t>;  // start, length

bool IsUri(std::string_view url) {
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where the password values of `url` are.
std::vector<Span> PasswordSpans(std::string_view url) {
    std::vector<Span> spans;
    if (IsUri(url)) {
        const std::size_t start = url.find("://") + 3;
        const std::size_t end = std::min(url.find_first_of("/?", start), url.size());
        // Searching backwards from the end of the authority takes its last @, so one in the path
        // or the query is not mistaken for the end of the user part.
        const std::size_t at = url.rfind('@', end);
        if (at != std::string_view::npos && at >= start) {
            // Without a password the first colon may be the port's: in u@h:5432 it comes after the
            // @ and gives no span.
            const std::size_t colon = url.find(':', start);
            if (colon < at) spans.emplace_back(colon + 1, at - colon - 1);
        }
        // The first step lands on the question mark, later ones on each ampersand, so q + 1 is
        // where a parameter's name begins.
        for (std::size_t q = url.find('?', start); q != std::string_view::npos;
             q = url.find('&', q + 1)) {
            if (url.substr(q + 1).starts_with("password=")) {
                const std::size_t value = q + 1 + 9;
                spans.emplace_back(value, std::min(url.find('&', value), url.size()) - value);
            }
        }
        return spans;
    }
    // key = value words; a value is a word or 'quoted' with backslash escapes.
    std::size_t i = 0;
    while (i < url.size()) {
        while (i < url.size() && Blank(url[i])) ++i;
        const std::size_t key = i;
        while (i < url.size() && !Blank(url[i]) && url[i] != '=') ++i;
        const std::string_view name = url.substr(key, i - key);
        while (i < url.size() && Blank(url[i])) ++i;
        // A word without an equals sign ends the scan; the spans found before it are still
        // returned.
        if (i >= url.size() || url[i] != '=') break;
        ++i;
        while (i < url.size() && Blank(url[i])) ++i;
        const std::size_t value = i;
        // The span takes in the quotes, so a quoted value is masked together with them.
        if (i < url.size() && url[i] == '\'') {
            for (++i; i < url.size() && url[i] != '\''; ++i)
                if (url[i] == '\\') ++i;
            // Steps over the closing quote. An unclosed quote or a final backslash leaves i at or
            // past the end, and the clamp keeps the span inside the string.
            i = std::min(i + 1, url.size());
        } else {
            while (i < url.size() && !Blank(url[i])) ++i;
        }
        if (name == "password") spans.emplace_back(value, i - value);
    }
    return spans;
}

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// A .pgpass field: backslash and colon escaped.
std::string Field(const char* value) {
    std::string out;
    for (const char* c = value != nullptr ? value : ""; *c != '\0'; ++c) {
        if (*c == '\\' || *c == ':') out += '\\';
        out += *c;
    }
    return out;
}

}  // namespace

bool HasPassword(const std::string& url) {
    for (const Span& span : PasswordSpans(url))
        if (span.second != 0) return true;
    return false;
}

// Replaces from the last span to the first: *** rarely has the length of the password, and a
// change at the front would shift the offsets still to be used.
std::string MaskPassword(const std::string& url) {
    std::string out = url;
    const std::vector<Span> spans = PasswordSpans(url);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        if (span->second != 0) out.replace(span->first, span->second, "***");
    return out;
}

std::string MaskPasswordIn(const std::string& text, const std::string& url) {
    std::string out = text;
    for (const Span& span : PasswordSpans(url)) {
        // An empty string is found at every position, so it must not be searched for.
        if (span.second == 0) continue;
        const std::string secret = url.substr(span.first, span.second);
        // The search resumes after the three stars just written, so it ends even when the password
        // itself consists of stars.
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

// Builds the host:port:database:user part of a .pgpass line, with no password. Empty for another
// engine or when libpq cannot parse the string.
std::string PasswordScope(const std::string& url) {
    if (ParseLocation(url).engine != Location::Engine::Postgres) return {};
    char* error = nullptr;
    Options given(PQconninfoParse(url.c_str(), &error), PQconninfoFree);
    PQfreemem(error);
    Options defaults(PQconndefaults(), PQconninfoFree);
    if (!given || !defaults) return {};
    // What the string gives wins over libpq's defaults, which include the environment; an empty
    // value counts as absent. The pointers belong to the two option lists and live as long as they
    // do.
    auto value = [&](std::string_view keyword) -> const char* {
        for (const PQconninfoOption* o = given.get(); o->keyword != nullptr; ++o)
            if (keyword == o->keyword && o->val != nullptr && *o->val != '\0') return o->val;
        for (const PQconninfoOption* o = defaults.get(); o->keyword != nullptr; ++o)
            if (keyword == o->keyword && o->val != nullptr && *o->val != '\0') return o->val;
        return nullptr;
    };
    const char* user = value("user");
    const char* dbname = value("dbname");
    // libpq takes the user's name for a missing database name, so host=h user=u with the default
    // port 5432 gives h:5432:u:u.
    return Field(value("host")) + ":" + Field(value("port")) + ":" +
           Field(dbname != nullptr ? dbname : user) + ":" + Field(user);
}

}  // namespace store
