// Linux: why a port does not open, from the error of one non-blocking open, the device's owner
// and mode, the user's groups, and the /proc/*/fd links of the processes that hold it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "tavrel/port_check.h"

namespace fs = std::filesystem;

namespace tavrel::usb {

namespace {

std::optional<int> Pid(std::string_view name) {
    int pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

std::string CommandName(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group g{}, *found = nullptr;
    if (getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(gid);
    return g.gr_name;
}

// The account of `uid`, its texts kept in `buffer`; null when the system knows none.
const passwd* Account(uid_t uid, passwd& entry, std::vector<char>& buffer) {
    buffer.resize(16384);
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0) return nullptr;
    return found;
}

std::string UserName(uid_t uid) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* p = Account(uid, entry, buffer);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

// Whether the group database puts this process's user into `gid` (a membership added after the
// session began shows there, and not in the process's own groups).
bool UserListedIn(gid_t gid) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* p = Account(getuid(), entry, buffer);
    if (p == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(std::size_t(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The owner, group and permission bits of the device, and the group that could be joined: the
// device's group when its bits let the group read and write and it is not root's own.
void DescribeRights(const struct stat& st, PortCheck& check) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    check.owner = UserName(st.st_uid) + ":" + GroupName(st.st_gid) + " " + mode;
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!groupMayUse || st.st_gid == 0) return;
    check.group = GroupName(st.st_gid);
    check.groupNeedsNewLogin = UserListedIn(st.st_gid);
}

}  // namespace

std::vector<PortHolder> PortHolders(const std::string& device) {
    std::vector<PortHolder> holders;
    struct stat port {};
    if (stat(device.c_str(), &port) != 0) return holders;
    const bool characterDevice = S_ISCHR(port.st_mode);
    const int self = getpid();
    std::error_code ec;
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const auto pid = Pid(process.path().filename().native());
        if (!pid || *pid == self) continue;
        std::error_code fdEc;  // another user's descriptors are not ours to read: skipped
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdEc)) {
            struct stat open {};
            if (stat(fd.path().c_str(), &open) != 0) continue;
            const bool same = characterDevice
                                  ? S_ISCHR(open.st_mode) && open.st_rdev == port.st_rdev
                                  : open.st_dev == port.st_dev && open.st_ino == port.st_ino;
            if (!same) continue;
            holders.push_back({*pid, CommandName(*pid)});
            break;
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

PortCheck CheckPort(const std::string& device) {
    PortCheck check;
    check.device = device;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        switch (error) {
            case ENOENT:
            case ENOTDIR:
                check.condition = PortCondition::Missing;
                break;
            case ENXIO:
            case ENODEV:
            case EIO:
                check.condition = PortCondition::NoHardware;
                break;
            case EBUSY:  // held in the tty's exclusive mode
                check.condition = PortCondition::Busy;
                break;
            case EACCES:
            case EPERM:
                check.condition = PortCondition::Denied;
                if (stat(device.c_str(), &st) == 0) DescribeRights(st, check);
                break;
            default:
                check.condition = PortCondition::Failed;
                check.systemText = std::strerror(error);
        }
    } else {
        termios t{};
        if (tcgetattr(fd, &t) != 0) {
            check.condition = PortCondition::NotSerial;
        } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            check.condition = PortCondition::Busy;  // another program holds its lock
        }
        ::close(fd);  // also drops the lock when it was taken
    }
    if (check.condition != PortCondition::Missing && check.condition != PortCondition::NoHardware)
        check.holders = PortHolders(device);
    return check;
}

}  // namespace tavrel::usb
