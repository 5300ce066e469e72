// When the drive's bytes reach the host through a USB serial adapter. The adapter's UART takes
// each byte as it leaves the line; the USB side hands bytes over in transfers:
// - FTDI chips (application note AN232B-04, "Data Throughput, Latency and Handshaking") send a
//   64-byte bulk packet, 2 modem status bytes and up to 62 data bytes, when 62 data bytes wait
//   or when the latency timer (1-255 ms, 16 by default) runs out; the timer restarts with every
//   packet sent, so an idle chip answers the host's polls with status-only packets at the
//   timer's pace;
// - CDC ACM devices pass on what they received once per USB frame (1 ms at full speed);
// - without an adapter a byte reaches the host as soon as it has crossed the line (handed over
//   in slices of about a millisecond, as a UART driver does).
#pragma once

#include <cstddef>
#include <span>

#include "fnemu/scenario.h"
#include "platform/platform.h"

namespace fnemu {

class AdapterModel {
public:
    static constexpr std::size_t kFtdiPacketData = 62;

    explicit AdapterModel(AdapterSpec spec) : spec_(spec) {}

    struct Transfer {
        std::size_t end;                // carries bytes [from, end)
        platform::Clock::time_point at;  // when it reaches the host
    };
    // Bytes [from, arrivals.size()) reach the adapter at arrivals[i] (not decreasing); the next
    // transfer to the host. Calls follow the line's order (`from` grows, time goes forward).
    Transfer Next(std::span<const platform::Clock::time_point> arrivals, std::size_t from);

private:
    AdapterSpec spec_;
    platform::Clock::time_point timerStart_{};  // FTDI: when the latency timer last restarted
};

}  // namespace fnemu
