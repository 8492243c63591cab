/*
 * Reads the colour data of a DNG camera profile through DCPReader and applies it to image pixels.
 * load copies the supported tags into members, reading a table's dimensions before its data so
 * that the count can be checked against them. setBaseLineExposure then picks an exposure from the
 * loaded ISO map, and apply turns it into a lookup table and runs exposure, look table and tone
 * curve over the rows in parallel. The hue/saturation maps take a separate path: hueSatMapData
 * chooses or mixes them for 5000 K, and applyHueSatMap runs a map over float planes.
 */
#include "cameraprofile.h"

#include "colourmath_p.h"
#include "dngtags.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/core.hpp>
#include <parallelloop.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace DngTags;

constexpr float kFull = 65535.0f;
constexpr float kGamma = 2.2f;
constexpr float kInverseGamma = 0.45454544f;
constexpr double kMixTemperature = 5000; // the temperature of D50
constexpr unsigned kDaylight = 1;
constexpr unsigned kFluorescent = 2;

// Clamping first keeps the truncated value within quint16, and a NaN becomes 0. The fraction is
// dropped, not rounded: 1234.9 gives 1234.
quint16 toSample(float v) {
    return quint16(ColourMath::truncate(ColourMath::clamp(v, 0, kFull)));
}

// The exposure step for every 16-bit input: linearise, scale by 2^ev, clamp, re-encode.
// Built once per apply, so no pixel evaluates a power.
std::vector<float> exposureTable(double ev) {
    const float e = float(ev);
    const double gain = std::pow(2.0, double(e));
    std::vector<float> table(ToneCurve::kTableSize);
    for (int i = 0; i < ToneCurve::kTableSize; ++i) {
        float v = float(double(i) / double(kFull));
        // With e of 0 the power steps are skipped, so inputs are only scaled to 0..1. With e = 1,
        // an input of 0.5 becomes about 0.218 linear, 0.435 after the gain and 0.685 re-encoded;
        // inputs above about 0.73 reach the clamp and come out as 1.
        if (e != 0) {
            v = std::pow(v, kGamma);
            v = ColourMath::clamp(float(double(v) * gain), 0, 1);
            v = std::pow(v, kInverseGamma);
        }
        table[size_t(i)] = v;
    }
    return table;
}

/// The per-row body of CameraProfile::apply: exposure, look table and tone curve on the
/// first three channels of each pixel; other channels are left as they are.
class ParallelLUT : public cv::ParallelLoopBody {
public:
    // Keeps references to the exposure table, look table and curve, so these must outlive the loop
    // that runs this body.
    ParallelLUT(cv::Mat image, const std::vector<float> &exposure, const HSVData &lookTable,
                const ToneCurve &toneCurve) :
        m_image(image),
        m_exposure(exposure), m_lookTable(lookTable), m_toneCurve(toneCurve),
        m_channels(size_t(image.channels())) {}

    void operator()(const cv::Range &rows) const override {
        const bool noLookTable = m_lookTable.isEmpty();
        const float *exposure = m_exposure.data();
        for (int y = rows.start; y < rows.end; ++y) {
            quint16 *row = m_image.ptr<quint16>(y);
            for (size_t x = 0, n = size_t(m_image.cols); x < n; ++x) {
                quint16 *px = row + x * m_channels;
                float r = exposure[px[0]], g = exposure[px[1]], b = exposure[px[2]];
                // The exposure table yields 0..1, but toSample works on 0..65535, so without a
                // look table the scaling is done here.
                if (noLookTable) {
                    r *= kFull;
                    g *= kFull;
                    b *= kFull;
                } else {
                    float h, s, v;
                    HSV::fromRgb(ColourMath::clamp(r, 0, 1), ColourMath::clamp(g, 0, 1),
                                 ColourMath::clamp(b, 0, 1), h, s, v);
                    m_lookTable.apply(h, s, v);
                    HSV::toRgb(h, s, v, r, g, b);
                }
                m_toneCurve.apply(r, g, b);
                px[0] = toSample(r);
                px[1] = toSample(g);
                px[2] = toSample(b);
            }
        }
    }

private:
    mutable cv::Mat m_image; // shallow header: shares the caller's pixels, which the body writes
    const std::vector<float> &m_exposure;
    const HSVData &m_lookTable;
    const ToneCurve &m_toneCurve;
    size_t m_channels;
};

// Entries a table of these divisions must hold, as the product is computed in single
// precision; -1 when it is beyond any count a file can declare.
qint64 expectedCount(QVector3D dims) {
    // Three floats per grid entry: a 90 x 30 x 1 map needs 90 * 3 * 30 * 1 = 8100.
    const float expected = std::trunc(dims.x() * 3.0f * dims.y() * dims.z());
    // Written as a negation so that NaN is rejected together with negative products. The -1 can
    // never equal an unsigned count, so the caller's comparison fails.
    if (!(expected >= 0) || expected > float(std::numeric_limits<quint32>::max()))
        return -1;
    return qint64(expected);
}

} // namespace

bool CameraProfile::load(const QString &path) {
    if (!m_reader.load(path)) {
        qWarning() << "Could not load DCP reader";
        return false;
    }
    quint32 count = 0;
    ImageFileDirectory::Type type;

    QByteArray model;
    if (m_reader.tagData(kUniqueCameraModel, &model))
        m_cameraModel = QString::fromUtf8(model);

    if (m_reader.tagInfo(kColorMatrix1, count, type)) {
        qInfo() << "[DNG] Color matrix 1 count:" << count;
        loadRationalData(kColorMatrix1, count, m_colorMatrix1);
    }
    if (m_reader.tagInfo(kColorMatrix2, count, type))
        loadRationalData(kColorMatrix2, count, m_colorMatrix2);

    const auto loadIlluminant = [this, &count, &type](quint16 tag, std::optional<quint16> &out) {
        if (!m_reader.tagInfo(tag, count, type))
            return;
        // At least one element, zeroed, so that front() exists for a tag with count 0; such a tag
        // gives code 0.
        std::vector<quint16> values(qMax<quint32>(count, 1), 0);
        m_reader.tagData(tag, values.data());
        out = values.front();
    };
    loadIlluminant(kCalibrationIlluminant1, m_illuminant1);
    loadIlluminant(kCalibrationIlluminant2, m_illuminant2);

    if (m_reader.tagInfo(kProfileToneCurve, count, type))
        loadToneCurveData(kProfileToneCurve, count, m_toneCurve);
    else
        m_toneCurve.loadDefault();

    if (!loadDimensions(kHueSatMapDims, "Hue and Saturation map is not 3 dimensional.", m_hueSatMapDims))
        return false;
    if (!loadMap(kHueSatMapData1, "Hue Saturation Map 1", m_hueSatMapDims, m_hueSatMap1))
        return false;
    if (!loadMap(kHueSatMapData2, "Hue Saturation Map 2", m_hueSatMapDims, m_hueSatMap2))
        return false;

    if (m_reader.tagInfo(kForwardMatrix1, count, type))
        loadRationalData(kForwardMatrix1, count, m_forwardMatrix1);
    if (m_reader.tagInfo(kForwardMatrix2, count, type))
        loadRationalData(kForwardMatrix2, count, m_forwardMatrix2);

    if (!loadDimensions(kLookTableDims, "Look up table is not 3 dimensional.", m_lookTableDims))
        return false;
    if (!loadMap(kLookTableData, "Look up table", m_lookTableDims, m_lookTable))
        return false;

    QByteArray exposures;
    // The tag holds a JSON object from ISO to exposure. Text that doesn't parse gives an empty
    // map, and setBaseLineExposure then selects 0.
    if (m_reader.tagData(kBaselineExposureByIso, &exposures))
        m_baselineExposures = QJsonDocument::fromJson(exposures).object().toVariantMap();

    m_loaded = true;
    return true;
}

bool CameraProfile::loadDimensions(quint16 tag, const char *notThreeDimensional, QVector3D &out) {
    quint32 count = 0;
    ImageFileDirectory::Type type;
    // An absent tag is accepted and leaves out unchanged, which for a fresh profile is the null
    // vector.
    if (!m_reader.tagInfo(tag, count, type))
        return true;
    if (count != 3) {
        qCritical() << notThreeDimensional;
        return false;
    }
    loadDimensionData(tag, count, out);
    return true;
}

bool CameraProfile::loadMap(quint16 tag, const char *name, QVector3D dimensions, HSVData &out) {
    quint32 count = 0;
    ImageFileDirectory::Type type;
    if (!m_reader.tagInfo(tag, count, type))
        return true;
    // If the dimensions tag was absent from a fresh profile, the expected count is 0, so a map
    // with any data is refused.
    const qint64 expected = expectedCount(dimensions);
    if (expected != qint64(count)) {
        qCritical().noquote() << name << "data does not match dimensions. Count is" << count
                              << ", but dimensions are" << dimensions << "(" << expected << ")";
        return false;
    }
    // Interpolation reads one hue and one saturation step beyond its start: a table with
    // fewer divisions would be read outside its entries.
    if (count > 0 && (dimensions.x() < 1 || dimensions.y() < 2)) {
        qCritical().noquote() << name << "has too few divisions:" << dimensions;
        return false;
    }
    loadHSVData(tag, count, dimensions, out);
    return true;
}

void CameraProfile::loadRationalData(quint16 tag, quint32 count, QList<SRational> &out) const {
    // The reader writes as many elements as the tag's count and isn't told the buffer size, so
    // count must be the value tagInfo gave for this tag.
    std::vector<SRational> values(count);
    m_reader.rationalTagData(tag, values.data());
    out.append(QList<SRational>(values.begin(), values.end()));
}

void CameraProfile::loadDimensionData(quint16 tag, quint32 count, QVector3D &out) const {
    // Padded to three zeroed elements, because all three are read below whatever the count is.
    std::vector<quint32> values(qMax<quint32>(count, 3), 0);
    m_reader.tagData(tag, values.data());
    out = QVector3D(float(values[0]), float(values[1]), float(values[2]));
}

void CameraProfile::loadHSVData(quint16 tag, quint32 count, QVector3D dimensions, HSVData &out) const {
    std::vector<float> values(count, 0.0f);
    m_reader.tagData(tag, values.data());
    out.load(dimensions, values.data(), count);
}

void CameraProfile::loadToneCurveData(quint16 tag, quint32 count, ToneCurve &out) const {
    std::vector<float> values(count, 0.0f);
    m_reader.tagData(tag, values.data());
    out.load(values.data(), count);
}

void CameraProfile::setBaseLineExposure(int iso) {
    const QString isoKey = QString::number(iso);
    if (m_baselineExposures.size() == 1) {
        const auto only = m_baselineExposures.constBegin();
        m_selectedExposure = only.value().toDouble();
        if (only.key() != isoKey)
            qDebug() << "Found BLE for ISO" << only.key() << "instead" << iso;
        return;
    }
    const auto exact = m_baselineExposures.constFind(isoKey);
    if (exact != m_baselineExposures.constEnd()) {
        m_selectedExposure = exact.value().toDouble();
        qDebug() << "Found BLE for ISO" << iso << m_selectedExposure;
        return;
    }
    // The nearest ISO; on a tie the key first in text order.
    QString chosen;
    qint64 best = std::numeric_limits<qint32>::max();
    m_selectedExposure = 0;
    for (auto it = m_baselineExposures.constBegin(); it != m_baselineExposures.constEnd(); ++it) {
        const qint64 distance = qAbs(qint64(it.key().toInt()) - qint64(iso));
        // Strict comparison keeps the first of equal distances. Keys sort as text, so for ISO 1000
        // with keys 400 and 1600, both 600 away, 1600 comes first and wins. An empty map leaves
        // the exposure at 0.
        if (distance < best) {
            best = distance;
            chosen = it.key();
            m_selectedExposure = it.value().toDouble();
        }
    }
    qDebug() << "Found BLE for ISO" << chosen << "instead" << iso;
}

bool CameraProfile::apply(cv::Mat &image) const {
    if (image.empty()) {
        qWarning() << "Attempted to apply camera profile to empty mat";
        return false;
    }
    // ParallelLUT reads rows as quint16 and uses the samples as table indices, so another depth
    // would be misread.
    if (image.depth() != CV_16U) {
        qWarning() << "Attempted to apply camera profile to non-16U mat";
        return false;
    }
    if (image.channels() < 3) {
        qWarning() << "Attempted to apply camera profile to mat with fewer than 3 channels";
        return false;
    }
    qDebug() << "Applying BLE and LUT" << m_selectedExposure;
    QElapsedTimer timer;
    timer.start();
    // Uses whichever exposure was selected last; until setBaseLineExposure has run it is 0, and
    // this step then only scales the samples.
    const std::vector<float> exposure = exposureTable(m_selectedExposure);
    parallelLoop(cv::Range(0, image.rows), ParallelLUT(image, exposure, m_lookTable, m_toneCurve));
    qDebug() << "Total time to apply BLE and LUT:" << timer.elapsed() << "ms";
    return true;
}

HSVData CameraProfile::hueSatMapData() const {
    if (m_hueSatMap2.isEmpty())
        return m_hueSatMap1;
    const CalibrationIlluminant a = calibrationIlluminant1();
    const CalibrationIlluminant b = calibrationIlluminant2();
    // For these two codes in first place the choice is fixed and their table temperatures are not
    // used: fluorescent takes the second map, daylight the first.
    if (a.toInt() == kFluorescent)
        return m_hueSatMap2;
    if (a.toInt() == kDaylight)
        return m_hueSatMap1;
    const double ta = a.toTemperature();
    const double tb = b.toTemperature();
    if (ta <= 0 || tb <= 0 || a.toInt() == b.toInt())
        return m_hueSatMap1;

    // Ordered by temperature, so the weight below works whichever illuminant the profile lists
    // first.
    const bool aIsLow = ta <= tb;
    const double low = aIsLow ? ta : tb;
    const double high = aIsLow ? tb : ta;
    const HSVData &mapLow = aIsLow ? m_hueSatMap1 : m_hueSatMap2;
    const HSVData &mapHigh = aIsLow ? m_hueSatMap2 : m_hueSatMap1;
    // If 5000 K is not strictly between the two temperatures, the map nearer to it is used alone.
    // Past both returns low < 5000 < high, so the divisor below is positive.
    if (low >= kMixTemperature)
        return mapLow;
    if (kMixTemperature >= high)
        return mapHigh;
    // w is the share of the low-temperature map. With 2850 K and 6500 K: (0.0002 - 0.0001538) /
    // (0.0003509 - 0.0001538) is about 0.23, so the high map dominates.
    const double w = (1.0 / kMixTemperature - 1.0 / high) / (1.0 / low - 1.0 / high);
    if (w >= 1)
        return mapLow;
    if (w <= 0)
        return mapHigh;
    return HSVData(mapLow, mapHigh, w);
}

void CameraProfile::applyHueSatMap(float *r, float *g, float *b, QSize size, const HSVData &map) const {
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The planes must be contiguous, with no padding between rows, since one index runs through
    // all of them.
    const size_t n = size_t(size.width()) * size_t(size.height());
    for (size_t i = 0; i < n; ++i) {
        float h, s, v;
        if (!HSV::fromRgbDcp(r[i], g[i], b[i], h, s, v))
            continue;
        map.apply(h, s, v);
        // Hue runs over 0..6, so 6.2 wraps to 0.2 and -0.3 to 5.7. One step is enough only while
        // the shifted hue stays within one turn of the range.
        if (h < 0)
            h += 6;
        else if (h >= 6)
            h -= 6;
        HSV::toRgb(h, s, v, r[i], g[i], b[i]);
    }
}
