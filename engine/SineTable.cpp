#include "SineTable.h"

#include "ExactMath.h"

#include <cstddef>

namespace
{
    /** Computed with the engine's own sine and rounding, so that every platform builds the same
        table; a test checks every entry against a high-precision reference.
    */
    std::array<uint16_t, SineTable::size> buildTable()
    {
        std::array<uint16_t, SineTable::size> table {};
        const double twoPi = 6.283185307179586476925286766559;

        for (int i = 0; i < SineTable::size; ++i)
            table[(size_t) i] = (uint16_t) ExactMath::roundToInteger (32768.0 + 32767.0 * ExactMath::sin (twoPi * i / 65536.0));

        return table;
    }
}

const std::array<uint16_t, SineTable::size> SineTable::values = buildTable();

const std::array<float, 65536> SineTable::cycle = []
{
    std::array<float, 65536> table {};

    for (uint32_t i = 0; i < 65536u; ++i)
        table[i] = (float) lookup (i);

    return table;
}();
