#pragma once

// Work that differs from item to item, so that the runs of a parallel pass finish out of order.

#include <cstddef>

namespace fixtures {

inline size_t unevenWork(size_t i)
{
    size_t value = i;
    for (size_t k = 0; k < (i * 7919) % 97 * 50; ++k)
        value = value * 6364136223846793005u + 1442695040888963407u;
    return value;
}

} // namespace fixtures
