// Test helpers for vorn-mesh: the program run in-process, work files by hand.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch.h"

namespace vorn {

// Runs vorn-mesh in-process on `args` with its console text captured.
Outcome runMesh(const std::vector<std::string>& args);

// Writes the shape file `shape` (any bytes: the mesh commands read only the
// work files) and, into tmp_<shape>/, the given work files.
void writeWork(const std::string& shape, const std::vector<std::pair<std::string, std::string>>& files);

// Occurrences of `needle` in `text`.
std::size_t countOf(const std::string& text, const std::string& needle);

// Lines joined with the work files' line end, each line ended.
std::string textLines(const std::vector<std::string>& lines);

// A path as vorn-mesh prints it: `dir`, the separator, `name`.
std::string pathText(const std::string& dir, const std::string& name);

// The page's data, decoded: the bytes of the base64 field `field` of block j's
// entry, block j's coordinates (16-bit, as every coordinate in these tests
// fits), and its triangle ("t") or edge ("e") indices (16-bit).
std::vector<std::uint8_t> blockField(const std::string& page, int j, const std::string& field);
std::vector<std::array<std::int32_t, 3>> blockCoordinates(const std::string& page, int j);
std::vector<int> blockIndices(const std::string& page, int j, const std::string& field);

} // namespace vorn
