// Test helpers for vorn-mesh: the program run in-process, work files by hand.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/scratch.h"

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
