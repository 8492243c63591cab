#pragma once

#include <QString>

/// An EXIF light-source code as a camera profile names its calibration illuminants, with
/// its name and colour temperature. Codes outside the known table become 255 ("Other").
class CalibrationIlluminant {
public:
    explicit CalibrationIlluminant(unsigned code = 0);

    unsigned toInt() const { return m_code; }
    unsigned lightSource() const { return m_code; }
    QString toString() const;
    /// Kelvin; 0 with a warning for codes that have no temperature.
    double toTemperature() const;

    /// The code when the table knows it, otherwise 255.
    static unsigned toLightSource(unsigned code);

private:
    unsigned m_code = 0;
};
