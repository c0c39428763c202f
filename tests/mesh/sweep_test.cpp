// Any content of the work files, and of the OBJ file: every one of the
// sample's work files cut at every length and given a stray byte at every
// position. The commands either
// succeed or fail with a message naming a file; nothing crashes, and a
// refused import writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "mesh/mesh_support.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

void expectSound(const Outcome& o, const std::string& what) {
    EXPECT_TRUE(o.status == Status::ok || o.status == Status::failure) << what;
    EXPECT_TRUE(!o.console.empty() && o.console.back() == '\n') << what;
    if (o.status == Status::failure) {
        EXPECT_NE(o.console.find(':'), std::string::npos) << what;
    }
}

// `original` cut at every length, then with each of `stray` at every position.
std::vector<std::string> damaged(const std::string& original, std::string_view stray) {
    std::vector<std::string> variants;
    for (std::size_t cut = 0; cut < original.size(); ++cut) variants.push_back(original.substr(0, cut));
    for (std::size_t at = 0; at < original.size(); ++at)
        for (char c : stray) {
            std::string v = original;
            v[at] = c;
            variants.push_back(v);
        }
    return variants;
}

TEST(MeshSweep, DamagedWorkFiles) {
    Scratch scratch;
    writeBytes("house.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
    ASSERT_EQ(runMesh({"obj", "house.sh"}).status, Status::ok);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("tmp_house.sh")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 6u);

    const std::string_view stray("\0,-\n\xff", 5);
    for (const fs::path& file : files) {
        const std::string original = readText(file);
        for (const std::string& v : damaged(original, stray)) {
            writeText(file, v);
            std::string what = file.filename().string() + " as " + std::to_string(v.size()) + " bytes";
            expectSound(runMesh({"view", "house.sh"}), what);
            expectSound(runMesh({"obj", "house.sh"}), what);
            // The import reads the OBJ written from the undamaged files; when it
            // is refused, the damaged file stays as it is.
            Outcome o = runMesh({"vex", "house.sh", "house.sh.obj"});
            expectSound(o, what);
            if (o.status == Status::failure) {
                EXPECT_EQ(readText(file), v) << what;
            }
        }
        writeText(file, original);
        ASSERT_EQ(runMesh({"obj", "house.sh"}).status, Status::ok);
    }
}

// Any content of the OBJ file: the sample's OBJ cut at every length and given
// a stray byte at every position. vex either takes it or refuses it with a
// message, and a refusal leaves every VEX file as it was.
TEST(MeshSweep, DamagedObj) {
    Scratch scratch;
    writeBytes("house.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
    ASSERT_EQ(runMesh({"obj", "house.sh"}).status, Status::ok);
    const std::string original = readText("house.sh.obj");
    std::vector<fs::path> vex;
    for (const auto& entry : fs::directory_iterator("tmp_house.sh"))
        if (entry.path().filename().string().starts_with("VEX_")) vex.push_back(entry.path());
    ASSERT_EQ(vex.size(), 2u);
    std::vector<std::string> before;
    for (const fs::path& file : vex) before.push_back(readText(file));

    const std::string_view stray("\0-/ \n9o\xff", 8);
    for (const std::string& v : damaged(original, stray)) {
        writeText("edited.obj", v);
        Outcome o = runMesh({"vex", "house.sh", "edited.obj"});
        std::string what = "an OBJ of " + std::to_string(v.size()) + " bytes";
        expectSound(o, what);
        if (o.status == Status::failure) {
            for (std::size_t i = 0; i < vex.size(); ++i) EXPECT_EQ(readText(vex[i]), before[i]) << what;
        }
        // A taken file may have changed coordinates: start again from the sample.
        for (std::size_t i = 0; i < vex.size(); ++i) writeText(vex[i], before[i]);
    }
}

} // namespace

} // namespace vorn
