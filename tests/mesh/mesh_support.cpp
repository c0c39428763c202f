/*
 * Runs the mesh program inside the test process and reads back what it produced. A test lays out a
 * shape and its work files with writeWork, calls runMesh, and compares the returned status and
 * console text, or the written files, with text built by textLines and pathText. For a page,
 * blockField finds and decodes a block's base64 field. blockCoordinates and blockIndices turn
 * those bytes into numbers, so an absent block gives them an empty list rather than an error.
 */
#include "mesh/mesh_support.h"

#include <cstdlib>
#include <filesystem>

#include "mesh/mesh.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "workfile/name.h"

namespace vorn {

namespace {

// With VORN_MESH_KEEP set, every OBJ file the tests write is kept there with
// its work directory, in a folder of its own, for the checks with an outside
// OBJ reader.
void keepObj(const MeshRun& run) {
    const char* keep = std::getenv("VORN_MESH_KEEP");
    if (!keep || !*keep) return;
    namespace fs = std::filesystem;
    fs::path root = keep;
    fs::create_directories(root);
    std::size_t n = 0;
    // The count of entries already there becomes the new folder's name: an empty root gives 0, one
    // holding 0, 1 and 2 gives 3.
    for (auto it = fs::directory_iterator(root); it != fs::directory_iterator(); ++it) ++n;
    fs::path to = root / std::to_string(n);
    fs::create_directories(to);
    fs::copy_file(outputPath(run, "obj"), to / outputPath(run, "obj").filename());
    fs::copy(workDirPath(run.shFileName), to / workDirPath(run.shFileName).filename());
}

} // namespace

Outcome runMesh(const std::vector<std::string>& args) {
    MeshRun run;  // out.fd < 0: the console text stays in run.out.buf
    Outcome o;
    o.status = meshMain(run, args);
    o.console = std::move(run.out.buf);
    // Only the console text was moved out of run; keepObj still needs its shape name to find the
    // output and work directory.
    if (o.status == Status::ok && args.size() == 2 && args[0] == "obj") keepObj(run);
    return o;
}

void writeWork(const std::string& shape, const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::path dir = std::filesystem::path(shape).parent_path() /
                                ("tmp_" + std::filesystem::path(shape).filename().string());
    // This also creates the shape's own directory, so it has to come before the shape is written.
    std::filesystem::create_directories(dir);
    writeText(shape, "shape");
    for (const auto& [name, text] : files) writeText(dir / name, text);
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // Matches do not overlap: "aa" occurs once in "aaa". The needle must not be empty, or the
    // search would not advance.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

std::string textLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

std::string pathText(const std::string& dir, const std::string& name) {
    return textOf(pathOf(dir) / pathOf(name));
}

std::vector<std::uint8_t> blockField(const std::string& page, int j, const std::string& field) {
    // The closing comma keeps block 1 from matching block 12.
    std::size_t at = page.find("{\"j\":" + std::to_string(j) + ",");
    if (at == std::string::npos) return {};
    at = page.find("\"" + field + "\":\"", at);
    if (at == std::string::npos) return {};
    at += field.size() + 4;
    std::string text = page.substr(at, page.find('"', at) - at);
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        // Older bits simply shift out at the top. "AQ" gives 12 bits, of which the upper 8 are the
        // byte 1.
        acc = acc << 6 | static_cast<std::uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return bytes;
}

std::vector<std::array<std::int32_t, 3>> blockCoordinates(const std::string& page, int j) {
    std::vector<std::uint8_t> b = blockField(page, j, "v");
    std::vector<std::array<std::int32_t, 3>> out;
    for (std::size_t i = 0; i + 6 <= b.size(); i += 6) {
        std::array<std::int32_t, 3> v{};
        // Low byte first; the 16-bit cast restores the sign, so F6 FF becomes -10.
        for (std::size_t c = 0; c < 3; ++c) v[c] = static_cast<std::int16_t>(b[i + 2 * c] | b[i + 2 * c + 1] << 8);
        out.push_back(v);
    }
    return out;
}

std::vector<int> blockIndices(const std::string& page, int j, const std::string& field) {
    std::vector<std::uint8_t> b = blockField(page, j, field);
    std::vector<int> out;
    for (std::size_t i = 0; i + 2 <= b.size(); i += 2) out.push_back(b[i] | b[i + 1] << 8);
    return out;
}

} // namespace vorn
