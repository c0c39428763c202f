// Writes the reader fixtures and the comparison pairs into a directory:
// vorn_mesh_fixtures DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/fixtures.h"
#include "support/scratch.h"

using namespace vorn;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vorn_mesh_fixtures DIR\n", stderr);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const NamedFixture& f : readerFixtures()) writeBytes(dir / f.name, f.bytes);
    // The edited copies, and what moved in each, for the comparison pages:
    // one line "BEFORE AFTER" and then "j k" per moved vertex, a blank line after.
    std::string listing;
    for (const Comparison& c : comparisonFixtures()) {
        writeBytes(dir / c.afterName, c.after);
        listing += c.before + " " + c.afterName + "\n";
        for (const FixtureMove& m : c.moves) listing += std::to_string(m.block) + " " + std::to_string(m.vertex) + "\n";
        listing += "\n";
    }
    writeText(dir / "moves.txt", listing);
    return 0;
}
