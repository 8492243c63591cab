/*
 * Turns a camera's stored rationals and ISO exposures into usable numbers and overlays a profile's
 * values on them.
 */
#include "camerainfo.h"

#include <cameraprofile.h>

#include <cstdlib>
#include <limits>

CameraInfo::Matrix CameraInfo::vectorToArray(const QList<SRational> &values) {
    Matrix out{};
    // Stops at the shorter of the two: a longer list is cut at nine, a shorter one leaves zeros.
    // Both parts become float before dividing, so 1/2 gives 0.5, not 0.
    for (qsizetype i = 0; i < qsizetype(out.size()) && i < values.size(); ++i)
        out[size_t(i)] = float(values[i].numerator) / float(values[i].denominator);
    return out;
}

double CameraInfo::getClosestBaselineExposure(int iso) const {
    if (baselineExposure.size() == 1)
        return baselineExposure.first();
    const auto exact = baselineExposure.constFind(QString::number(iso));
    if (exact != baselineExposure.constEnd())
        return exact.value();
    double chosen = 0;
    long long best = std::numeric_limits<int>::max();
    for (auto it = baselineExposure.constBegin(); it != baselineExposure.constEnd(); ++it) {
        // Widened first, since the difference of two ints may not fit an int.
        const long long distance = std::llabs(static_cast<long long>(it.key().toInt()) - iso);
        // Strictly less keeps the first of equals: for ISO 150 with keys "100", "1600" and "200",
        // "100" and "200" are both 50 away and "100" wins.
        if (distance < best) {
            best = distance;
            chosen = it.value();
        }
    }
    return chosen;
}

void CameraInfo::setFromProfile(const CameraProfile &profile) {
    if (profile.hasColorMatrix1())
        colorMatrix1 = profile.colorMatrix1();
    if (profile.hasColorMatrix2())
        colorMatrix2 = profile.colorMatrix2();
    if (profile.hasForwardMatrix1())
        forwardMatrix1 = profile.forwardMatrix1();
    if (profile.hasForwardMatrix2())
        forwardMatrix2 = profile.forwardMatrix2();
    if (profile.hasCalibrationIlluminant1())
        calibrationIlluminant1 = profile.calibrationIlluminant1();
    if (profile.hasCalibrationIlluminant2())
        calibrationIlluminant2 = profile.calibrationIlluminant2();
    if (profile.hasBaselineExposure()) {
        const QVariantMap exposures = profile.baselineExposure();
        // Exposures are merged by ISO key, whereas a matrix is replaced whole.
        for (auto it = exposures.constBegin(); it != exposures.constEnd(); ++it)
            baselineExposure.insert(it.key(), it.value().toDouble());
    }
}
