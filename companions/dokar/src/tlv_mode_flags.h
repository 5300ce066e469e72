// The drive's operating-mode bytes and the fiscal data format's flag tags that spell them out.
#pragma once

#include "quillet/types.h"

namespace dokar {

struct ModeFlag {
    uchar bit;
    ushort tag;
};

// Operating modes of a registration.
inline constexpr ModeFlag kModeFlags[] = {
    {0x01, 1056},  // encryption
    {0x02, 1002},  // autonomous
    {0x04, 1001},  // automatic
    {0x08, 1109},  // services
    {0x10, 1110},  // strict reporting forms only
    {0x20, 1108},  // Internet only
};

// Extended operating modes (long registration form).
inline constexpr ModeFlag kModeExtFlags[] = {
    {0x01, 1207},  // excise goods
    {0x02, 1193},  // gambling
    {0x04, 1126},  // lottery
    {0x08, 1221},  // printer inside a vending machine
};

}  // namespace dokar
