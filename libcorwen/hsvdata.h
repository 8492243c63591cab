#pragma once

#include "hsv.h"

#include <QList>
#include <QVector3D>

/// A three-dimensional hue/saturation/value correction table of a camera profile (value
/// divisions outermost, then hue, saturation innermost), interpolated per colour. Copies
/// share the entries. Once filled it is only read, and apply may run on many threads.
class HSVData {
public:
    HSVData() = default;
    /// n zero entries, all numbers 0.
    explicit HSVData(unsigned n);
    /// The mix w * a + (1 - w) * b of two tables of the same size, with a's numbers;
    /// empty, with a critical line, when the sizes differ.
    HSVData(const HSVData &a, const HSVData &b, double w);

    /// Fills the table from count floats (hue shift, saturation scale, value scale per
    /// entry) for the given hue, saturation and value divisions. The caller guarantees
    /// that count is hue * saturation * value divisions * 3.
    void load(QVector3D dimensions, const float *values, unsigned count);

    /// Interpolates the table at (h, s, v) and applies the correction in place: hue moved
    /// and wrapped into 0..6, saturation and value scaled and clamped to 0..1. Only for a
    /// non-empty table with at least one hue and two saturation divisions.
    void apply(float &h, float &s, float &v) const;

    QList<HSV> data() const { return m_entries; }
    HSV at(unsigned i) const { return m_entries.at(i); }
    unsigned count() const { return unsigned(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// Copies the divisions and the numbers derived from them, not the entries.
    void copyVars(const HSVData &other);

    int hueDivisions() const { return m_hueDivisions; }
    int satDivisions() const { return m_satDivisions; }
    int valDivisions() const { return m_valDivisions; }
    float hueScale() const { return m_hueScale; }
    float satScale() const { return m_satScale; }
    float valScale() const { return m_valScale; }
    int lastHueIndex() const { return m_lastHueIndex; }
    int lastSatStart() const { return m_lastSatStart; }
    int lastValStart() const { return m_lastValStart; }
    int hueStep() const { return m_hueStep; }
    int valStep() const { return m_valStep; }

private:
    QList<HSV> m_entries;
    int m_hueDivisions = 0;
    int m_satDivisions = 0;
    int m_valDivisions = 0;
    float m_hueScale = 0;
    float m_satScale = 0;
    float m_valScale = 0;
    int m_lastHueIndex = 0;
    int m_lastSatStart = 0;
    int m_lastValStart = 0;
    int m_hueStep = 0;
    int m_valStep = 0;
};
