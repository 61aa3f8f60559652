// Rounding of reals to whole pixels as the window code does it: halves away from zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qel {

// floor(v + 0.5) for v >= 0, -floor(0.5 - v) below 0: 2.5 gives 3, -2.5 gives -3.
inline double roundHalfAway(double v) { return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

// roundHalfAway as a 32-bit integer, saturated at the type's limits (NaN gives 0).
inline int32_t roundToInt32(double v) {
    const double r = roundHalfAway(v);
    if (!(r == r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

}  // namespace qel
