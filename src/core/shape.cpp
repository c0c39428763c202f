#include "core/shape.h"

#include "platform/fileio.h"

bool loadShape(Run& run) {
    ReadResult res = readWholeFile(pathOf(run.shFileName), run.shbuf);
    if (res != ReadResult::ok) {
        run.shbuf.clear();
        run.out.put("sh File, (");
        run.out.put(run.shFileName);
        run.out.put(res == ReadResult::openError ? ") open error !\n" : ") read error !\n");
        return false;
    }
    run.size = static_cast<std::int32_t>(run.shbuf.size());
    return true;
}

bool viewShape(Run& run) {
    // A file that cannot be mapped is read; one that fails a test fails it
    // again in loadShape, which prints the message.
    if (mapWholeFile(pathOf(run.shFileName), run.mapped) != MapResult::ok) return loadShape(run);
    if (run.mapped.data != nullptr) guardMappedReads("sh File, (" + run.shFileName + ") read error !\n");
    run.size = static_cast<std::int32_t>(run.mapped.size);
    return true;
}

std::string shapeBaseName(const Run& run) { return textOf(pathOf(run.shFileName).filename()); }

std::filesystem::path workDirPath(const Run& run) {
    std::filesystem::path shape = pathOf(run.shFileName);
    return shape.parent_path() / pathOf("tmp_" + shapeBaseName(run));
}

std::string workFileName(const Run& run, std::string_view kind, std::int32_t j) {
    auto row = static_cast<std::size_t>(j);
    std::string name(kind);
    name += '_';
    name += shapeBaseName(run);
    for (std::int32_t v : {run.count_cod, j, run.size_cod[row], run.start_cod[row]}) {
        name += '_';
        name += std::to_string(v);
    }
    name += "_.TXT";
    return name;
}
