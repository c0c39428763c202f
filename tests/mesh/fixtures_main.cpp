// Writes the reader fixtures into a directory: vorn_mesh_fixtures DIR
#include <cstdio>
#include <filesystem>

#include "mesh/fixtures.h"
#include "support/scratch.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vorn_mesh_fixtures DIR\n", stderr);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const NamedFixture& f : readerFixtures()) writeBytes(dir / f.name, f.bytes);
    return 0;
}
