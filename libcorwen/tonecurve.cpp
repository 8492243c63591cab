/*
 * Evaluates a fixed piecewise cubic curve, keeps it as a table of 65536 floats and tones RGB
 * triples through that table. Constructing, resetting and loading all lead to generateToneCurve(),
 * which takes the shared table. apply() sorts the clipped channels, looks up the largest and
 * smallest, places the middle one by proportion, and leaves the final decision to setUnbounded().
 */
#include "tonecurve.h"

#include "colourmath_p.h"

namespace {

constexpr float kFull = 65535.0f;

// The cube is rounded to single precision before it is widened again. Computing it in double would
// shift table entries in their last digits.
double cubeSingle(double x) {
    const float f = float(x);
    return double(f * f * f);
}

// NaN fails both comparisons and so counts as out of range.
bool inRange(float x) {
    return x >= 0 && x <= kFull;
}

// Each upper bound is inclusive, so a joint such as 0.1 is evaluated by the segment below it.
double builtInCurve(double x) {
    if (x < 0)
        return 0;
    if (x <= 0.1)
        return 0.79036 * x + 10.964 * cubeSingle(x);
    if (x <= 0.32)
        return -6.1457 * cubeSingle(x) + 5.1329 * x * x + 0.27707 * x + 0.01711;
    if (x <= 0.66)
        return -1.0319 * cubeSingle(x) + 0.22365 * x * x + 1.848 * x - 0.15046;
    if (x <= 1)
        return 1.7838 * x * x * x - 5.3515 * x * x + 5.5276 * x - 0.95997;
    return 1;
}

// The built-in table, computed once per process and shared by every curve.
QList<float> builtInTable() {
    // Initialisation of a function's static variable is thread-safe, so curves may be constructed
    // on several threads at once.
    static const QList<float> table = [] {
        QList<float> t(ToneCurve::kTableSize);
        for (int i = 0; i < ToneCurve::kTableSize; ++i) {
            // The division is done in float and only then widened, which settles the exact x of
            // each entry.
            const double x = double(float(i) / kFull);
            t[i] = float(builtInCurve(x) * double(kFull));
        }
        return t;
    }();
    return table;
}

} // namespace

ToneCurve::ToneCurve() {
    generateToneCurve();
}

void ToneCurve::loadDefault() {
    m_default = true;
    generateToneCurve();
}

void ToneCurve::load(const float *, unsigned) {
    // Every profile applies the built-in curve, whether or not it carries curve points.
    loadDefault();
}

void ToneCurve::generateToneCurve() {
    // QList shares its data on assignment, so this copies no floats.
    m_curve = builtInTable();
}

double ToneCurve::getValue(double x) const {
    return builtInCurve(x);
}

// The bounds 0.09, 0.43 and 0.87 are the forward curve's values at its joints 0.1, 0.32 and 0.66.
double ToneCurve::getValueInverse(double y) const {
    if (y <= 0.09)
        return 1.1483 * y - 4.589 * cubeSingle(y);
    if (y <= 0.43)
        return 0.27303 * cubeSingle(y) - 1.3128 * y * y + 1.2664 * y - 0.0035444;
    if (y <= 0.87)
        return 4.6821 * cubeSingle(y) - 7.0005 * y * y + 3.7121 * y - 0.3541;
    return -13.384 * y * y * y + 40.153 * y * y - 37.311 * y + 11.543;
}

inline float ToneCurve::lookup(float x) const {
    // The clamp keeps the index between 0 and 65535. There is no interpolation between
    // neighbouring entries.
    return m_curve.at(ColourMath::truncate(ColourMath::clamp(x, 0, float(m_curve.size() - 1))));
}

void ToneCurve::apply(float &r, float &g, float &b) const {
    // The clipped copies choose the order and the table entries. The unclipped r, g and b are
    // still needed at the end for the range check.
    const float R = clip(r), G = clip(g), B = clip(b);
    float outR, outG, outB;
    // Large, middle and small channel: the ends are toned, the middle keeps its proportion.
    const auto tone = [this](float large, float middle, float small, float &outLarge, float &outMiddle,
                             float &outSmall) {
        outLarge = lookup(large);
        outSmall = lookup(small);
        // Every call below passes large > small, so the divisor is not zero. The middle result
        // lies between the two toned ends.
        outMiddle = (middle - small) * (outLarge - outSmall) / (large - small) + outSmall;
    };
    if (R >= G) {
        if (G > B) {
            tone(R, G, B, outR, outG, outB);
        } else if (B > R) {
            tone(B, R, G, outB, outR, outG);
        } else if (B > G) {
            tone(R, B, G, outR, outB, outG);
        } else {
            // Only G == B with R >= G gets here. Grey is included, and this branch needs no
            // division.
            outR = lookup(R);
            outG = lookup(G);
            outB = outG;
        }
    } else if (R >= B) {
        tone(G, R, B, outG, outR, outB);
    } else if (B > G) {
        tone(B, G, R, outB, outG, outR);
    } else {
        tone(G, B, R, outG, outB, outR);
    }
    setUnbounded(r, g, b, outR, outG, outB);
}

void ToneCurve::applyTone(float &r, float &g, float &b) const {
    const float outR = lookup(clip(r));
    const float outB = lookup(clip(b));
    // Green has to be computed first, because it needs the untoned r and b that the next two lines
    // overwrite.
    g = (g - b) * (outR - outB) / (r - b) + outB;
    r = outR;
    b = outB;
}

float ToneCurve::clip(float x) const {
    return ColourMath::clamp(x, 0, kFull);
}

void setUnbounded(float &r, float &g, float &b, const float &r2, const float &g2, const float &b2) {
    // One channel in range is enough to replace all three: 70000, 100, 100 is replaced, while
    // 70000, 70000, 70000 is kept.
    if (!inRange(r) && !inRange(g) && !inRange(b))
        return;
    r = r2;
    g = g2;
    b = b2;
}
