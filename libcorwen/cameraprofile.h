#pragma once

#include "calibrationilluminant.h"
#include "dcpreader.h"
#include "hsvdata.h"
#include "rational.h"
#include "tonecurve.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QVector3D>

#include <optional>

namespace cv {
class Mat;
}

/// The colour data of one DNG camera profile: colour and forward matrices, calibration
/// illuminants, hue/saturation maps, look table, tone curve and baseline exposures by ISO.
/// Loaded from a profile file (usually ":/profiles/" + camera name + ".gz") or filled
/// through the setters, then applied in place to 16-bit RGB images. A copyable value; use
/// one profile on one thread at a time.
class CameraProfile {
public:
    CameraProfile() = default;

    /// Reads every tag the profile carries. True only when everything loaded; a failure is
    /// logged and leaves what was read before it.
    bool load(const QString &path);
    /// Selects the baseline exposure for an image's ISO: the exact key, or the nearest one.
    void setBaseLineExposure(int iso);
    /// Applies the selected exposure, the look table and the tone curve to a 16-bit image
    /// of three or more channels (the first three are R, G, B; others are kept), in
    /// parallel over rows. False, with a warning and the image untouched, otherwise.
    bool apply(cv::Mat &image) const;
    /// The hue/saturation map for a 5000 K scene, mixed by inverse colour temperature.
    HSVData hueSatMapData() const;
    /// Applies a hue/saturation map to three float planes in 0..65535 of the given size.
    void applyHueSatMap(float *r, float *g, float *b, QSize size, const HSVData &map) const;

    bool isLoaded() const { return m_loaded; }
    QString uniqueCameraModel() const { return m_cameraModel; }
    QString getCameraModel() const { return m_cameraModel; }

    bool hasColorMatrix1() const { return !m_colorMatrix1.isEmpty(); }
    bool hasColorMatrix2() const { return !m_colorMatrix2.isEmpty(); }
    bool hasForwardMatrix1() const { return !m_forwardMatrix1.isEmpty(); }
    bool hasForwardMatrix2() const { return !m_forwardMatrix2.isEmpty(); }
    QList<SRational> colorMatrix1() const { return m_colorMatrix1; }
    QList<SRational> colorMatrix2() const { return m_colorMatrix2; }
    QList<SRational> forwardMatrix1() const { return m_forwardMatrix1; }
    QList<SRational> forwardMatrix2() const { return m_forwardMatrix2; }

    bool hasCalibrationIlluminant1() const { return m_illuminant1.has_value(); }
    bool hasCalibrationIlluminant2() const { return m_illuminant2.has_value(); }
    CalibrationIlluminant calibrationIlluminant1() const {
        return CalibrationIlluminant(m_illuminant1.value_or(0));
    }
    CalibrationIlluminant calibrationIlluminant2() const {
        return CalibrationIlluminant(m_illuminant2.value_or(0));
    }

    bool hasProfileToneCurve() const { return !m_toneCurve.isEmpty(); }
    ToneCurve profileToneCurve() const { return m_toneCurve; }

    bool hasHueSatMapDimensions() const { return !m_hueSatMapDims.isNull(); }
    QVector3D hueSatMapDimensions() const { return m_hueSatMapDims; }
    bool hasHueSatMapData1() const { return !m_hueSatMap1.isEmpty(); }
    bool hasHueSatMapData2() const { return !m_hueSatMap2.isEmpty(); }
    QList<HSV> hueSatMapData1() const { return m_hueSatMap1.data(); }
    QList<HSV> hueSatMapData2() const { return m_hueSatMap2.data(); }

    bool hasLookUpTableDimensions() const { return !m_lookTableDims.isNull(); }
    QVector3D lookUpTableDimensions() const { return m_lookTableDims; }
    bool hasLookUpTableData() const { return !m_lookTable.isEmpty(); }
    HSVData lookUpTableData() const { return m_lookTable; }

    bool hasBaselineExposure() const { return !m_baselineExposures.isEmpty(); }
    QVariantMap baselineExposure() const { return m_baselineExposures; }
    /// The exposure in EV that the last setBaseLineExposure selected (0 before).
    double selectedBaselineExposure() const { return m_selectedExposure; }

    void setColorMatrix1(const QList<SRational> &m) { m_colorMatrix1 = m; }
    void setColorMatrix2(const QList<SRational> &m) { m_colorMatrix2 = m; }
    void setForwardMatrix1(const QList<SRational> &m) { m_forwardMatrix1 = m; }
    void setForwardMatrix2(const QList<SRational> &m) { m_forwardMatrix2 = m; }
    void setCalibrationIlluminant1(quint16 code) { m_illuminant1 = code; }
    void setCalibrationIlluminant2(quint16 code) { m_illuminant2 = code; }

private:
    void loadRationalData(quint16 tag, quint32 count, QList<SRational> &out) const;
    void loadDimensionData(quint16 tag, quint32 count, QVector3D &out) const;
    void loadHSVData(quint16 tag, quint32 count, QVector3D dimensions, HSVData &out) const;
    void loadToneCurveData(quint16 tag, quint32 count, ToneCurve &out) const;
    bool loadDimensions(quint16 tag, const char *notThreeDimensional, QVector3D &out);
    bool loadMap(quint16 tag, const char *mismatch, QVector3D dimensions, HSVData &out);

    DCPReader m_reader;
    QString m_cameraModel;
    QList<SRational> m_colorMatrix1;
    QList<SRational> m_colorMatrix2;
    std::optional<quint16> m_illuminant1;
    std::optional<quint16> m_illuminant2;
    ToneCurve m_toneCurve;
    QVector3D m_hueSatMapDims;
    HSVData m_hueSatMap1;
    HSVData m_hueSatMap2;
    QList<SRational> m_forwardMatrix1;
    QList<SRational> m_forwardMatrix2;
    QVector3D m_lookTableDims;
    HSVData m_lookTable;
    QVariantMap m_baselineExposures;
    double m_selectedExposure = 0;
    bool m_loaded = false;
};
