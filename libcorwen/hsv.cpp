/*
 * Converts colours between RGB and a hue, saturation and value form in which hue counts sixths of
 * the colour circle. fromRgbDcp and toRgb work as a pair on the 0..65535 range, one dividing value
 * by 65535 and the other multiplying it back, whereas fromRgb leaves value in the scale of its
 * input. The conversions keep no state.
 */
#include "hsv.h"

#include "colourmath_p.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kFull = 65535.0f;
constexpr float kFlat = 0.00001f; // below this spread a colour counts as grey
} // namespace

void HSV::toRgb(float h, float s, float v, float &r, float &g, float &b) {
    const int i = ColourMath::truncate(h);
    const float f = h - float(i);
    const float value = v * kFull;
    const float p = value - s * value;
    const float q = value - s * value * f;
    const float t = value + p - q;
    // The whole part of hue picks the sector. For h 1.5, s 1, v 1, f is 0.5, p is 0 and q is
    // 32767.5, giving (32767.5, 65535, 0).
    switch (i) {
    case 1:
        r = q, g = value, b = p;
        break;
    case 2:
        r = p, g = value, b = t;
        break;
    case 3:
        r = p, g = q, b = value;
        break;
    case 4:
        r = t, g = p, b = value;
        break;
    case 5:
        r = value, g = p, b = q;
        break;
    // Hue 6 also lands here with f 0, so it gives the same red as hue 0.
    default:
        r = value, g = t, b = p;
        break;
    }
}

void HSV::fromRgb(float r, float g, float b, float &h, float &s, float &v) {
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    v = max;
    const float d = max - min;
    // Handling grey first keeps black and equal channels away from the divisions by max and d.
    if (d < kFlat) {
        h = 0;
        s = 0;
        return;
    }
    s = d / max;
    if (max == r) {
        h = (g - b) / d;
        if (g < b)
            h += 6;
    } else if (max == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
}

bool HSV::fromRgbDcp(float r, float g, float b, float &h, float &s, float &v) {
    const float min = std::min({r, g, b});
    if (min < 0)
        return false;
    const float max = std::max({r, g, b});
    v = max / kFull;
    const float d = max - min;
    if (std::fabs(double(d)) < double(kFlat)) {
        h = 0;
        s = 0;
        return true;
    }
    s = d / max;
    if (max == r)
        h = (g - b) / d;
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    // Reds leaning to blue come out below 0 and are held at 0, not wrapped as in fromRgb: (65535,
    // 0, 500) gives -0.0076, then 0.
    h = std::clamp(h, 0.0f, 6.0f);
    return true;
}

QDebug operator<<(QDebug debug, const HSV &hsv) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "(" << hsv.hue() << ", " << hsv.sat() << ", " << hsv.val() << ")";
    return debug;
}
