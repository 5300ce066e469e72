// Name lookups of TDokar over the tables of dokar/name_lists.h.
#include "dokar/name_lists.h"

#include <cstdio>

#include "dokar/TDokar.h"
#include "quillet/text.h"

namespace dokar {
namespace {

const char* CopyOut(const std::string& text, uchar* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return "";
    char* out = reinterpret_cast<char*>(buffer);
    CopyBounded(text, out, capacity);
    return out;
}

std::string UnknownList(std::uint16_t list) {
    return "Неизвестный список " + std::to_string(list);
}

}  // namespace

std::string ListText(std::uint16_t list, std::uint8_t radix, std::int32_t value) {
    const NameList* names = FindNameList(list);
    if (!names) return UnknownList(list);
    for (const NameEntry& e : names->entries) {
        if (static_cast<std::int64_t>(e.value) == value) return std::string(e.name);
    }
    char number[16];
    if (radix == 16) {
        std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(value));
    } else {
        std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
    }
    return std::string("Неизвестное значение ") + number;
}

std::string BitmaskText(std::uint16_t list, std::uint32_t value) {
    const NameList* names = FindNameList(list);
    if (!names) return UnknownList(list);
    if (!names->bitmask) return ListText(list, 10, static_cast<std::int32_t>(value));
    if (value == 0) return std::string(names->zeroText);
    std::string text;
    std::uint32_t unknown = value;
    for (const NameEntry& e : names->entries) {
        if ((value & e.value) == 0) continue;
        if (!text.empty()) text += "; ";
        text += e.name;
        unknown &= ~e.value;
    }
    if (unknown != 0) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(unknown));
        if (!text.empty()) text += "; ";
        text += "неизвестные биты ";
        text += mask;
    }
    return text;
}

}  // namespace dokar

const char* TDokar::GetListStrVal(uchar* buffer, std::size_t capacity, ushort list, uchar radix,
                                  std::int32_t value) const {
    return dokar::CopyOut(dokar::ListText(list, radix, value), buffer, capacity);
}

const char* TDokar::GetBitmaskStrVal(uchar* buffer, std::size_t capacity, ushort list,
                                     ulong32 value) const {
    return dokar::CopyOut(dokar::BitmaskText(list, value), buffer, capacity);
}
