// Test helpers: a scratch directory per test, files in and out, and the tool
// run in-process with its console text captured.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/run.h"

namespace vorn {

// Creates a fresh directory under the system's temporary directory and makes
// it the current directory; the destructor goes back and removes it.
struct Scratch {
    std::filesystem::path dir;
    std::filesystem::path previous;
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

struct Outcome {
    Status status = Status::ok;
    std::string console;
};

// Runs the tool in-process on `args` (the arguments after the program name).
Outcome runVorn(const std::vector<std::string>& args);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

// Expected texts are written with "\n" and "/"; these give them as the tool
// writes them on this platform: work-file lines ending with its line end, and
// paths joined with its separator (on Windows "\r\n" and "\\").
std::string workText(std::string_view lines);
std::string nativePath(std::string_view text);

} // namespace vorn
