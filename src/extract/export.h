// The vertex table and the work files.
#pragma once
#include <cstdint>
#include <string>

#include "core/run.h"

// Decodes block j's vertex list into cod_index[j].
void vertexTable(Run& run, std::int32_t j);

// The texts of block j's work files, with the platform's line end. edgText
// also prints the block's slot lines.
std::string vexText(const Run& run, std::int32_t j);
std::string edgText(Run& run, std::int32_t j);
std::string facText(const Run& run, std::int32_t j);

// Creates the work directory and writes every block's VEX, EDG and FAC files,
// printing the slot lines while each EDG file is written.
Status exportWork(Run& run);
