// The drive connection of a download session, and the raised line speed of a download.
//
// Both download workers (archive and notifications) open their drive the same way: one TDokar
// on the session's port with the serial options below (115200 bit/s, write timeout 1 s, read
// timeout 15 s). A session whose connection did not open ends its opening with state 4.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dokar/TDokar.h"
#include "linkor/FNOpts.h"
#include "linkor/TLinkor.h"

namespace sorrel {

class DriveConnection {
public:
    // Opens the port named by `port` ("COMn" or a device path, as SessionParams::port holds it),
    // or the connection that `link` describes when it is given.
    explicit DriveConnection(const std::string& port,
                             const std::optional<FNOpts>& link = std::nullopt);
    ~DriveConnection();
    DriveConnection(const DriveConnection&) = delete;
    DriveConnection& operator=(const DriveConnection&) = delete;

    // False when the port could not be opened: the session's state is then 4.
    bool Ok() const { return ok_; }
    TDokar& Dokar() { return *dokar_; }
    // The protocol object of the connection; valid for the life of this object.
    TLinkor& Drive() { return *dokar_->GetFN(); }

    // True when the drive answering now carries `fnNumber` (the number read at the opening).
    bool HoldsDrive(const std::string& fnNumber);
    // The name of a drive error code for the state message; empty for 0.
    std::string ErrorName(short code) const;

private:
    std::unique_ptr<TDokar> dokar_;
    bool ok_ = false;
};

// The download's line speed: drives with archive layout code 200 or more are switched to
// 921600 bit/s for the download and back to 115200 bit/s afterwards (in the destructor). When
// the drive refuses, or the line does not work at the new speed, both sides go back to 115200
// at once and the download runs at that speed. Not copyable; lives on the worker's stack.
class RaisedLineSpeed {
public:
    static constexpr std::uint32_t kNormal = 115200;
    static constexpr std::uint32_t kFast = 921600;
    static constexpr std::uint8_t kFastLayout = 200;

    RaisedLineSpeed(TLinkor& drive, std::uint8_t layoutCode);
    ~RaisedLineSpeed();
    RaisedLineSpeed(const RaisedLineSpeed&) = delete;
    RaisedLineSpeed& operator=(const RaisedLineSpeed&) = delete;

    bool Raised() const { return raised_; }

private:
    void Restore();

    TLinkor& drive_;
    bool raised_ = false;
};

}  // namespace sorrel
