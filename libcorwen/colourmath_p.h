#pragma once

#include <cmath>
#include <limits>

// Float-to-index conversions that stay defined for any input: colour tables come from
// files, so NaN and huge values must not turn into wild indices.
namespace ColourMath {

/// x truncated towards zero; NaN gives 0, values beyond int's range its nearest end.
inline int truncate(float x) {
    if (!(x == x))
        return 0;
    if (x >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}

/// x clamped to [lo, hi]; NaN gives lo.
inline float clamp(float x, float lo, float hi) {
    if (!(x > lo))
        return lo;
    return x < hi ? x : hi;
}

} // namespace ColourMath
