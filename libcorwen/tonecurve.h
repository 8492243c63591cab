#pragma once

#include <QList>

/// The tone curve a camera profile puts on every pixel: a built-in curve of four cubic
/// segments on 0..1, tabulated once into 65536 entries, applied to an RGB triple so that
/// the hue is kept. A profile's own curve points are accepted and not used. Copies share
/// the table; apply may run on many threads at once.
class ToneCurve {
public:
    static constexpr int kTableSize = 65536;

    ToneCurve();

    /// Back to the built-in curve.
    void loadDefault();
    /// A profile's curve points (input/output pairs); the built-in curve stays in use.
    void load(const float *values, unsigned count);
    void generateToneCurve();

    /// The built-in curve f(x): 0 below 0, 1 above 1.
    double getValue(double x) const;
    /// The inverse of the built-in curve, unclamped.
    double getValueInverse(double y) const;

    /// Hue-keeping tone of an RGB triple in 0..65535: the largest and smallest channel go
    /// through the table, the middle one keeps its place between them. A triple whose three
    /// channels all lie outside 0..65535 is left as it is.
    void apply(float &r, float &g, float &b) const;
    /// Tones red and blue through the table and places green between them.
    void applyTone(float &r, float &g, float &b) const;
    /// x clamped to 0..65535.
    float clip(float x) const;

    bool isEmpty() const { return m_curve.isEmpty(); }
    bool isDefault() const { return m_default; }
    QList<float> getCurve() const { return m_curve; }

private:
    float lookup(float x) const;

    QList<float> m_curve;
    bool m_default = true;
};

/// r, g, b take r2, g2, b2 unless r, g and b all lie outside 0..65535.
void setUnbounded(float &r, float &g, float &b, const float &r2, const float &g2, const float &b2);
