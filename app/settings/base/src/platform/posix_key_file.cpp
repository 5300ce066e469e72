// Key file on POSIX systems: created 0600 with O_EXCL, never followed through a symbolic link,
// accepted only as a regular file of the current user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "../key_file.h"

namespace tavrel::settings::detail {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership: fd_ becomes -1, so the destructor does not close the number again.
    // CreateKeyFile relies on this to call close itself and see its result.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Makes the folder part of `path`, parents first. For "/a/b/key" it looks at "/a/b"; if that is
// absent it calls itself to get "/a" made, then makes "/a/b". A path with no slash, or only a
// leading one, needs no folder.
bool MakeFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!MakeFolder(folder)) return false;
    // EEXIST counts as success because another process can make the folder between stat and mkdir.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

KeyFileStatus ReadKeyFile(const std::string& path, SecretKey& key) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Only ENOENT may be reported as Missing, since KeyForSealing answers Missing by creating a
    // key. A symbolic link makes O_NOFOLLOW fail with another error and so gives Bad.
    if (fd.get() < 0) return errno == ENOENT ? KeyFileStatus::Missing : KeyFileStatus::Bad;
    struct stat st;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size != static_cast<off_t>(key.size())) {
        return KeyFileStatus::Bad;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return KeyFileStatus::Bad;
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return KeyFileStatus::Bad;
        got += static_cast<std::size_t>(n);
    }
    return KeyFileStatus::Ok;
}

bool CreateKeyFile(const std::string& path, const SecretKey& key) {
    if (!MakeFolder(path)) return false;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    std::size_t put = 0;
    while (put < key.size()) {
        const ssize_t n = ::write(fd.get(), key.data() + put, key.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    // fsync must come before close. If the write or fsync fails, release is not reached and Fd
    // closes the descriptor.
    const bool ok = put == key.size() && ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    // A short file left behind would read as Bad from then on, and KeyForSealing refuses to
    // replace a Bad key.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace tavrel::settings::detail
