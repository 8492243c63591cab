#pragma once

#include <calibrationilluminant.h>
#include <rational.h>

#include <QList>
#include <QMap>
#include <QString>

#include <array>

class CameraProfile;

/// The DNG colour data of one camera as the DNG writer collects them: two calibration
/// illuminants with their colour and forward matrices (rationals, row by row) and the
/// baseline exposure by ISO. A plain value; starts empty (codes 0, no matrices, no
/// exposures) and is filled from the camera colour table or from a camera profile.
class CameraInfo {
public:
    using Matrix = std::array<float, 9>;

    CalibrationIlluminant calibrationIlluminant1;
    CalibrationIlluminant calibrationIlluminant2;
    QList<SRational> colorMatrix1;
    QList<SRational> colorMatrix2;
    QList<SRational> forwardMatrix1;
    QList<SRational> forwardMatrix2;
    /// ISO as text to exposure in EV, ordered by the key texts.
    QMap<QString, double> baselineExposure;

    /// The first nine entries as floats (numerator / denominator); the list must hold nine.
    Matrix getColorMatrix1() const { return vectorToArray(colorMatrix1); }
    Matrix getColorMatrix2() const { return vectorToArray(colorMatrix2); }
    Matrix getForwardMatrix1() const { return vectorToArray(forwardMatrix1); }
    Matrix getForwardMatrix2() const { return vectorToArray(forwardMatrix2); }
    /// Entries beyond the list's length read as 0.
    static Matrix vectorToArray(const QList<SRational> &values);

    /// The exposure for an ISO: the only entry when there is one, the exact key, else the
    /// nearest key (the first in text order on a tie); 0 for an empty map.
    double getClosestBaselineExposure(int iso) const;

    /// Takes every matrix, illuminant and exposure the profile has; what it lacks keeps
    /// its present value.
    void setFromProfile(const CameraProfile &profile);
};
