#pragma once

#include <QtGlobal>

class QDebug;

/// A hue, saturation and value triple (hue 0..6: 0 red, 2 green, 4 blue). As an entry of a
/// profile's colour table the three numbers are a hue shift in degrees, a saturation scale
/// and a value scale. The conversions are pure and safe from any thread.
class HSV {
public:
    HSV() = default;
    HSV(float hue, float sat, float val) : m_hue(hue), m_sat(sat), m_val(val) {}

    float hue() const { return m_hue; }
    float sat() const { return m_sat; }
    float val() const { return m_val; }

    /// RGB scaled to 0..65535 from hue 0..6, saturation and value 0..1.
    static void toRgb(float h, float s, float v, float &r, float &g, float &b);
    /// Hue 0..6 (a red hue below 0 wraps to just below 6), saturation, and value in the
    /// scale of the input.
    static void fromRgb(float r, float g, float b, float &h, float &s, float &v);
    /// For 0..65535 input: false, outputs untouched, when a channel is negative; otherwise
    /// hue clamped to 0..6, saturation, and value = maximum / 65535.
    static bool fromRgbDcp(float r, float g, float b, float &h, float &s, float &v);

private:
    float m_hue = 0;
    float m_sat = 0;
    float m_val = 0;
};

Q_DECLARE_TYPEINFO(HSV, Q_PRIMITIVE_TYPE);

/// Writes "(hue, sat, val)" followed by one blank.
QDebug operator<<(QDebug debug, const HSV &hsv);
