// Invariant checks inside the fuzz harnesses: a broken invariant is reported
// on stderr and aborts, which libFuzzer records as a finding.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace vorn {

#define FUZZ_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

} // namespace vorn
