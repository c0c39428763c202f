/*
 * Gives a test its own current directory, raw file reading and writing, and a run of the tool
 * within the test process. The scratch object has to exist before relative paths are used, because
 * they resolve against the current directory it sets. The text functions go through the byte
 * functions, which open files in binary mode, so no line end is translated on the way in or out.
 */
#include "support/scratch.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "driver/dispatch.h"
#include "platform/newfile.h"

namespace vorn {

namespace fs = std::filesystem;

Scratch::Scratch() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("vorn-test-" + std::to_string(rd()) + std::to_string(rd()));
        // create_directory returns false when the directory already exists, so only one made here
        // is taken and later deleted; a name clash leads to another draw.
        if (fs::create_directory(candidate)) {
            dir = candidate;
            break;
        }
    }
    if (dir.empty()) throw std::runtime_error("no scratch directory");
    previous = fs::current_path();
    fs::current_path(dir);
}

Scratch::~Scratch() {
    std::error_code ec;
    // Going back comes before removal because some platforms refuse to delete a current directory.
    // The error_code overloads keep a failure from throwing out of the destructor.
    fs::current_path(previous, ec);
    fs::remove_all(dir, ec);
}

Outcome runVorn(const std::vector<std::string>& args) {
    Run run;  // out.fd < 0: the console text stays in run.out.buf
    Outcome o;
    o.status = vornMain(run, args);
    o.console = std::move(run.out.buf);
    return o;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const fs::path& path) {
    std::vector<std::uint8_t> b = readBytes(path);
    return std::string(b.begin(), b.end());
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that did not open, since writing to such a stream sets its error
    // state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeText(const fs::path& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string workText(std::string_view lines) {
    std::string text;
    for (char c : lines) {
        if (c == '\n')
            text += kLineEnd;
        else
            text += c;
    }
    return text;
}

std::string nativePath(std::string_view text) {
    std::string native(text);
    for (char& c : native)
        if (c == '/') c = static_cast<char>(fs::path::preferred_separator);
    return native;
}

} // namespace vorn
