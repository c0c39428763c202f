// Writes the sample shape file that the project ships:
//   make_sample samples/house.sh
#include <cstdio>
#include <exception>

#include "support/scratch.h"
#include "support/shape_builder.h"

using namespace vorn;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_sample <file>\n", stderr);
        return 2;
    }
    try {
        writeBytes(argv[1], makeSampleShape());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
