// A scripted drive on the far side of a pseudo-terminal, for tests of the serial link.
//
// The peer owns a pty pair; the code under test opens Path() (the slave side) as its serial port
// and the script, run on a thread of the peer, plays the drive on the master side:
//     PtyPeer peer;
//     peer.Start([](PtyPeer& p) { p.ReadUnit(); p.Write(PtyPeer::Frame(0x00, {})); });
//     ... exchange ...
//     peer.Join();  // then p.Received() holds every byte the peer read
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "quillet/types.h"

namespace linkor_test {

class PtyPeer {
public:
    using Script = std::function<void(PtyPeer&)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device path of the slave side, for the code under test.
    const std::string& Path() const { return path_; }
    // The peer's own descriptor of the slave side, to look at the line settings.
    int SlaveFd() const { return slave_; }

    // Runs `script` on the peer's thread; Join waits for it to end.
    void Start(Script script);
    void Join();

    // ---- For the script -------------------------------------------------------------------
    // One unit from the wire: a whole frame (start byte, length, code, data, CRC) or a single
    // byte that is not a start byte (ENQ, for instance). Empty when nothing came in timeoutMs.
    std::vector<uchar> ReadUnit(int timeoutMs = 5000);
    void Write(std::span<const uchar> bytes);
    void Write(std::initializer_list<uchar> bytes) {
        Write(std::span(bytes.begin(), bytes.size()));
    }

    // Every byte the peer read, in order; valid after Join.
    const std::vector<uchar>& Received() const { return received_; }

    // A frame 04 LEN code data CRC, as the drive sends it.
    static std::vector<uchar> Frame(uchar code, std::span<const uchar> data);
    static std::vector<uchar> Frame(uchar code, std::initializer_list<uchar> data) {
        return Frame(code, std::span(data.begin(), data.size()));
    }

private:
    bool ReadExact(uchar* buf, std::size_t n, int timeoutMs);

    int master_ = -1;
    int slave_ = -1;  // kept open so that the master never sees the line hang up
    std::string path_;
    std::thread thread_;
    std::vector<uchar> received_;
};

}  // namespace linkor_test
