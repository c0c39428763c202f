#include "mesh/mesh_support.h"

#include <filesystem>

#include "driver/fileio.h"
#include "mesh/mesh.h"

Outcome runMesh(const std::vector<std::string>& args) {
    Run run;  // out.fd < 0: the console text stays in run.out.buf
    Outcome o;
    o.status = meshMain(run, args);
    o.console = std::move(run.out.buf);
    return o;
}

void writeWork(const std::string& shape, const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::path dir = std::filesystem::path(shape).parent_path() /
                                ("tmp_" + std::filesystem::path(shape).filename().string());
    std::filesystem::create_directories(dir);
    writeText(shape, "shape");
    for (const auto& [name, text] : files) writeText(dir / name, text);
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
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
