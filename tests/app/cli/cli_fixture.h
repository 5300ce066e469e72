// tavrel-cli run as a user runs it: the program in its own process, its settings and archive
// store in the test's temporary folder, stdout and stderr apart.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace cli_testing {

namespace fs = std::filesystem;
using nlohmann::json;

struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tavrel-cli-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `tavrel-cli ARGUMENTS` (shell words) with the settings and the archive store in the
    // test's own folder, under the locale `lang` alone (the messages' language follows it): the
    // test's own locale unless it names one.
    Result Run(const std::string& arguments) const { return Run(arguments, lang_); }
    Result Run(const std::string& arguments, const std::string& lang) const {
        const fs::path err = dir_ / "stderr";
        const std::string command =
            "cd '" + dir_.string() + "' && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=" + lang +
            " XDG_CONFIG_HOME='" + dir_.string() + "' XDG_DATA_HOME='" + dir_.string() + "' '" +
            TAVREL_CLI "' " + arguments + " 2>'" + err.string() + "'";
        Result r;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
            const int status = ::pclose(p);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::ifstream in(err);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    static json Parse(const Result& r) {
        const json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out;
        return j;
    }

    fs::path dir_;
    std::string lang_ = "C.UTF-8";  // English messages; "ru_RU.UTF-8" for a technician's
};

}  // namespace cli_testing
