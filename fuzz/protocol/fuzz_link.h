// The connection that the protocol fuzz targets drive: one TLinkor for the whole run, serial
// kind at 115200 bit/s with one-second timeouts, over the transport or port the target gives.
#pragma once

#include <utility>

#include "linkor/TLinkor.h"

namespace fuzzlink {

inline FNOpts Options() {
    FNOpts o{};
    o.IntfKind = linkor::intf::kSerial;
    o.ReadTimeout = 1;
    o.WriteTimeout = 1;
    o.BaudRate = 115200;
    return o;
}

// Made by the first call from `where` (a transport object or a port name); later calls return
// the same link and ignore their argument.
template <typename Where>
TLinkor& Link(Where&& where) {
    static const FNOpts opts = Options();
    static TLinkor link(nullptr, &opts, 0, std::forward<Where>(where));
    return link;
}

}  // namespace fuzzlink
