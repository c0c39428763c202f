/*
 * Turns a shape file's path into its work directory, kept place and work file names, and takes
 * such names apart again. Building a name from the block tables and rebuilding one under another
 * kind go through the same joining template, which ends them with the tail the parser checks for.
 * The parser hands back views into the name it was given, so that text must outlive the result.
 */
#include "workfile/name.h"

#include <type_traits>

#include "platform/paths.h"

namespace vorn {

namespace {

constexpr std::string_view kTail = "_.TXT";

template <typename Field>
std::string joined(std::string_view kind, std::string_view base, const Field (&fields)[4]) {
    std::string name(kind);
    name += '_';
    name += base;
    for (const Field& f : fields) {
        name += '_';
        if constexpr (std::is_same_v<Field, std::string_view>) name += f;
        else name += std::to_string(f);
    }
    name += kTail;
    return name;
}

} // namespace

std::string shapeBaseName(std::string_view shFileName) { return textOf(pathOf(shFileName).filename()); }

std::filesystem::path workDirPath(std::string_view shFileName) {
    std::filesystem::path shape = pathOf(shFileName);
    return shape.parent_path() / pathOf("tmp_" + shapeBaseName(shFileName));
}

std::filesystem::path keptDirPath(std::string_view shFileName) {
    std::filesystem::path work = workDirPath(shFileName);
    // Appends to the last path component, giving tmp_a.shp.kept beside tmp_a.shp; the / operator
    // would put it inside the work directory.
    work += pathOf(".kept");
    return work;
}

std::string keptFileName(std::string_view name, std::string_view stamp, unsigned attempt) {
    constexpr std::string_view kExtension = ".TXT";
    const bool txt = name.ends_with(kExtension);
    std::string kept(txt ? name.substr(0, name.size() - kExtension.size()) : name);
    kept += '.';
    kept += stamp;
    // The first try, attempt 0, gets no number; attempt 1 with stamp S turns VEX_a_1_0_3_16_.TXT
    // into VEX_a_1_0_3_16_.S-2.TXT.
    if (attempt > 0) {
        kept += '-';
        kept += std::to_string(attempt + 1);
    }
    if (txt) kept += kExtension;
    return kept;
}

std::string workFileName(const Run& run, std::string_view kind, std::int32_t j) {
    auto row = static_cast<std::size_t>(j);
    const std::int32_t fields[4] = {run.count_cod, j, run.size_cod[row], run.start_cod[row]};
    return joined(kind, shapeBaseName(run.shFileName), fields);
}

std::string WorkFileName::withKind(std::string_view otherKind) const {
    const std::string_view fields[4] = {count, block, vertices, start};
    return joined(otherKind, base, fields);
}

std::optional<WorkFileName> parseWorkFileName(std::string_view name, std::string_view kind) {
    // The length test comes first: it makes name[kind.size()] a valid index and keeps the '_'
    // after the kind apart from the one that opens the tail, so VEX_.TXT is refused.
    if (name.size() < kind.size() + 1 + kTail.size() || !name.starts_with(kind) || name[kind.size()] != '_' ||
        !name.ends_with(kTail))
        return std::nullopt;
    std::string_view rest = name.substr(kind.size() + 1, name.size() - kind.size() - 1 - kTail.size());
    WorkFileName parts;
    parts.kind = name.substr(0, kind.size());
    // Read from right to left because the base may hold '_' itself: VEX_a_b_12_3_40_512_.TXT gives
    // start 512, vertices 40, block 3, count 12 and base a_b.
    std::string_view* fromEnd[4] = {&parts.start, &parts.vertices, &parts.block, &parts.count};
    for (std::string_view* field : fromEnd) {
        std::size_t cut = rest.rfind('_');
        if (cut == std::string_view::npos) return std::nullopt;
        *field = rest.substr(cut + 1);
        if (field->empty() || field->find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        rest = rest.substr(0, cut);
    }
    parts.base = rest;
    return parts;
}

bool isWorkFileOf(std::string_view name, std::string_view base) {
    for (std::string_view kind : {kVexKind, kEdgKind, kFacKind}) {
        std::optional<WorkFileName> parts = parseWorkFileName(name, kind);
        if (parts && parts->base == base) return true;
    }
    return false;
}

} // namespace vorn
