/*
 * Turns a flat list of floats into a grid of colour corrections and interpolates that grid for
 * single colours. load stores the entries and derives scales, last indices and strides from the
 * divisions; apply uses these to find the cell around a colour, blends its corners and corrects
 * the colour with the result. A table therefore has to be loaded, or mixed from loaded tables,
 * before apply is called.
 */
#include "hsvdata.h"

#include "colourmath_p.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

constexpr float kDegreesToHue = 0.016666668f; // one sixtieth: six hue units per turn

// A product of divisions that saturates instead of overflowing; only tables whose size
// matches their divisions are ever interpolated, so a saturated step is never used.
int saturatingProduct(int a, int b) {
    const qint64 p = qint64(a) * qint64(b);
    return int(std::clamp<qint64>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The three fields of a table entry while they are interpolated.
struct Correction {
    float hueShift;
    float satScale;
    float valScale;
};

// (1 - f) * a + f * b, field by field.
inline Correction mix(const Correction &a, const Correction &b, float f) {
    return {(1 - f) * a.hueShift + f * b.hueShift, (1 - f) * a.satScale + f * b.satScale,
            (1 - f) * a.valScale + f * b.valScale};
}

inline Correction blend(const HSV &a, const HSV &b, float f) {
    return mix({a.hue(), a.sat(), a.val()}, {b.hue(), b.sat(), b.val()}, f);
}

} // namespace

// Only the entries are sized here; the divisions stay 0 until load or copyVars sets them.
HSVData::HSVData(unsigned n) : m_entries(qsizetype(n)) {}

HSVData::HSVData(const HSVData &a, const HSVData &b, double w) {
    if (a.count() != b.count()) {
        qCritical() << "Mixing HSVData requires same sized maps";
        return;
    }
    m_entries.resize(a.m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const HSV &x = a.m_entries.at(i);
        const HSV &y = b.m_entries.at(i);
        // w is the share of a: with w 0.25, hue shifts of 10 and 20 mix to 17.5.
        m_entries[i] = HSV(float(x.hue() * w + y.hue() * (1 - w)), float(x.sat() * w + y.sat() * (1 - w)),
                           float(x.val() * w + y.val() * (1 - w)));
    }
    copyVars(a);
}

void HSVData::load(QVector3D dimensions, const float *values, unsigned count) {
    m_hueDivisions = ColourMath::truncate(dimensions.x());
    m_satDivisions = ColourMath::truncate(dimensions.y());
    m_valDivisions = ColourMath::truncate(dimensions.z());

    const unsigned n = count / 3;
    m_entries.resize(qsizetype(n));
    for (unsigned i = 0; i < n; ++i)
        m_entries[i] = HSV(values[3 * size_t(i)], values[3 * size_t(i) + 1], values[3 * size_t(i) + 2]);

    // Hue is circular, so it has as many intervals as divisions, while saturation and value have
    // one fewer. With 90 hue divisions the scale is 15 and hue 2 falls on column 30.
    m_hueScale = m_hueDivisions < 2 ? 0.0f : float(m_hueDivisions) / 6.0f;
    m_satScale = float(m_satDivisions - 1);
    m_valScale = float(m_valDivisions - 1);
    m_lastHueIndex = m_hueDivisions - 1;
    // The last start leaves room for the neighbour at +1: 30 saturation divisions give 28, so the
    // pair ends at 29.
    m_lastSatStart = m_satDivisions - 2;
    m_lastValStart = m_valDivisions - 2;
    m_hueStep = m_satDivisions;
    m_valStep = saturatingProduct(m_hueDivisions, m_satDivisions);
}

void HSVData::apply(float &h, float &s, float &v) const {
    const float hs = h * m_hueScale;
    const float ss = s * m_satScale;

    // A negative or NaN position would index before the table; it starts at the first column.
    int h0 = std::max(0, ColourMath::truncate(hs));
    int h1 = h0 + 1;
    // Past the last column the neighbour is column 0. With 90 divisions, hue 5.95 is position
    // 89.25 and mixes columns 89 and 0 with hf 0.25; hue 6 gives hf 1, which is column 0 alone.
    if (h0 >= m_lastHueIndex) {
        h0 = m_lastHueIndex;
        h1 = 0;
    }
    // Full saturation with 30 divisions is position 29; s0 is held at 28 and sf becomes 1, which
    // selects the last entry without reading past it.
    const int s0 = std::max(0, std::min(ColourMath::truncate(ss), m_lastSatStart));
    const float hf = hs - float(h0);
    const float sf = ss - float(s0);

    const HSV *table = m_entries.constData();
    Correction c;
    // A single value plane has no plane above it, so four corners are blended instead of eight.
    if (m_valDivisions <= 1) {
        const HSV *e00 = table + size_t(h0) * m_hueStep + s0;
        const HSV *e01 = table + size_t(h1) * m_hueStep + s0;
        c = mix(blend(*e00, *e01, hf), blend(*(e00 + 1), *(e01 + 1), hf), sf);
    } else {
        const float vs = v * m_valScale;
        const int vi = std::max(0, std::min(ColourMath::truncate(vs), m_lastValStart));
        const float vf = vs - float(vi);
        // For a 36x8x16 table the strides are 288 and 8, so vi 2, h0 3 and s0 4 address entry 576
        // + 24 + 4 = 604.
        const HSV *e00 = table + size_t(vi) * m_valStep + size_t(h0) * m_hueStep + s0;
        const HSV *e01 = table + size_t(vi) * m_valStep + size_t(h1) * m_hueStep + s0;
        const HSV *e10 = e00 + m_valStep;
        const HSV *e11 = e01 + m_valStep;
        const Correction atS0 = mix(blend(*e00, *e01, hf), blend(*e10, *e11, hf), vf);
        const Correction atS1 = mix(blend(*(e00 + 1), *(e01 + 1), hf), blend(*(e10 + 1), *(e11 + 1), hf), vf);
        c = mix(atS0, atS1, sf);
    }
    const float hueShift = c.hueShift, satScale = c.satScale, valScale = c.valScale;

    // The shift is in degrees: hue 5.5 with a shift of 60 becomes 6.5 and wraps to 0.5. At most
    // one turn is added or removed.
    h += hueShift * kDegreesToHue;
    s *= satScale;
    v *= valScale;
    if (h < 0)
        h += 6;
    else if (h >= 6)
        h -= 6;
    s = ColourMath::clamp(s, 0, 1);
    v = ColourMath::clamp(v, 0, 1);
}

void HSVData::copyVars(const HSVData &other) {
    m_hueDivisions = other.m_hueDivisions;
    m_satDivisions = other.m_satDivisions;
    m_valDivisions = other.m_valDivisions;
    m_hueScale = other.m_hueScale;
    m_satScale = other.m_satScale;
    m_valScale = other.m_valScale;
    m_lastHueIndex = other.m_lastHueIndex;
    m_lastSatStart = other.m_lastSatStart;
    m_lastValStart = other.m_lastValStart;
    m_hueStep = other.m_hueStep;
    m_valStep = other.m_valStep;
}
