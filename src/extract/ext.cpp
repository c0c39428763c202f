#include "extract/ext.h"

#include "driver/shape.h"
#include "extract/discover.h"
#include "extract/dump.h"
#include "extract/export.h"

void extractImage(Run& run, ExtractMode mode) {
    discover(run);

    auto blocks = static_cast<std::size_t>(run.count_cod);
    run.face_count.assign(blocks, 0);
    run.face_index.assign(blocks, {});
    run.cod_index.assign(blocks, {});
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        dumpBlock(run, j, mode);
        vertexTable(run, j);
    }
}

Status ext(Run& run, ExtractMode mode) {
    if (!viewShape(run)) return Status::failure;
    extractImage(run, mode);
    return exportWork(run);
}
