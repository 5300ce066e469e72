// What the store's benchmarks share: a private folder of the run, the cache folder of the large
// stores with its lock, and the PostgreSQL server they measure.
#pragma once

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace store_bench {

namespace fs = std::filesystem;

// A folder of this run only, removed at exit (by Cleanup below, so the path is never destroyed).
inline const fs::path& Private() {
    static const fs::path* folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tavrel-bench-store-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return new fs::path(pattern);
    }();
    return *folder;
}

inline const fs::path& Cache() {
    static const fs::path folder = [] {
        fs::path path;
        if (const char* set = std::getenv("TAVREL_BENCH_CACHE"); set != nullptr && *set != '\0')
            path = set;
        else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/')
            path = fs::path(xdg) / "tavrel" / "bench";
        else
            path = fs::path(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/tmp") /
                   ".cache" / "tavrel" / "bench";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Holds the cache folder's lock while alive: one process builds, the others wait and reuse.
class CacheLock {
public:
    CacheLock() : fd_(open((Cache() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~CacheLock() {
        if (fd_ >= 0) close(fd_);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int fd_;
};

// A PostgreSQL server for the import: TAVREL_BENCH_PG, or one started for this run.
class PostgresServer {
public:
    ~PostgresServer() {
        if (!folder_.empty())
            std::system(("bash " + Script() + " stop " + folder_.string() + " >/dev/null 2>&1").c_str());
    }

    // The connection string without a database, empty (with `why`) when there is no server.
    const std::string& Info(std::string& why) {
        if (!info_.empty() || tried_) {
            why = why_;
            return info_;
        }
        tried_ = true;
        if (const char* set = std::getenv("TAVREL_BENCH_PG"); set != nullptr && *set != '\0') {
            info_ = set;
            return info_;
        }
        // The fixture script makes and owns the folder (as "nobody" when we are root).
        folder_ = Private().parent_path() / (Private().filename().string() + "-pg");
        if (std::system(("bash " + Script() + " start " + folder_.string() + " >&2").c_str()) != 0) {
            why_ = why = "no PostgreSQL server (tests/store/postgres_server.sh start failed)";
            folder_.clear();
            return info_;
        }
        std::ifstream in(folder_ / "conninfo");
        std::getline(in, info_);
        return info_;
    }

    // A fresh database on the server; its libpq connection string.
    std::string FreshDatabase() {
        std::string name = "tavrel_bench_" + std::to_string(getpid()) + "_" + std::to_string(count_++);
        PGconn* conn = PQconnectdb((info_ + " dbname=postgres").c_str());
        // The name is made here from numbers only.
        PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(conn);
        return ok ? info_ + " dbname=" + name : std::string();
    }

private:
    static std::string Script() { return std::string(TAVREL_SOURCE_DIR) + "/tests/store/postgres_server.sh"; }

    fs::path folder_;
    std::string info_, why_;
    bool tried_ = false;
    int count_ = 0;
};

inline PostgresServer& Postgres() {
    static PostgresServer server;
    return server;
}

}  // namespace store_bench
