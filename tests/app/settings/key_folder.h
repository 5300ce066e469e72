// A fixture with a fresh folder of its own for the seal's key file (the Windows seal does not
// use it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

class KeyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tavrel-seal-" + std::to_string(std::random_device{}()));
        key_ = (dir_ / "Tavrel" / "tavrel.key").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string key_;
};
