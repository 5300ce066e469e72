// Error codes of the drive protocol library. 0 is success; sections of 256: 0x01xx port and
// device, 0x02xx transport and frame, 0x03xx answers of the drive (0x300 + answer code).
// TMistrel names every code.
#pragma once

#include <cstddef>

#include "quillet/types.h"

namespace linkor::err {
inline constexpr ushort kOk = 0;
inline constexpr ushort kPortOpen = 257;        // port or USB device not opened / initialised
inline constexpr ushort kNoTransport = 258;     // the interface kind has no transport to use
inline constexpr ushort kPortSetup = 259;       // line settings or timeouts not applied
inline constexpr ushort kFtdiLibrary = 261;     // FTDI driver library or an entry point missing
inline constexpr ushort kWrite = 513;           // command frame not written completely
inline constexpr ushort kAnswerBroken = 514;    // answer broke off, or its length is too large
inline constexpr ushort kAnswerStart = 515;     // first answer byte neither 0x04 nor a handshake
inline constexpr ushort kAnswerCrc = 518;       // answer CRC mismatch
inline constexpr ushort kParam = 519;           // an answer field cannot be decoded
inline constexpr ushort kI2cWrite = 521;        // I2C write of the command frame failed
inline constexpr ushort kFtdiRead = 522;        // answer not read over the FTDI adapter
inline constexpr ushort kTimeout = 525;         // no answer within the read timeout
inline constexpr ushort kDriveBase = 0x300;     // + the drive's answer code (bits 0..6)
inline constexpr ushort kDriveFlagged = 0x340;  // answer code with bit 6 set (see sub-code)

// Result of adapter operations that the active transport does not offer.
inline constexpr short kNoCapability = static_cast<short>(0xFFFF);
}  // namespace linkor::err

namespace linkor::frame {
inline constexpr uchar kStart = 0x04;  // start of a frame
inline constexpr uchar kEnq = 0x05;    // request for the pending answer
inline constexpr uchar kAck = 0x06;    // command accepted
inline constexpr uchar kNak = 0x15;    // not accepted, ask again
inline constexpr std::size_t kCommandBufSize = 16384;
inline constexpr std::size_t kAnswerBufSize = 30720;
inline constexpr ushort kMaxAnswerLen = 30715;    // largest LEN that fits the answer buffer
inline constexpr ushort kAnswerLenLimit = 30714;  // answer lengths above are cut before the CRC
inline constexpr ushort kOverhead = 5;            // start, LEN, CRC
}  // namespace linkor::frame
