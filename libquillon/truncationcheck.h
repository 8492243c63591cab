#pragma once

#include <QString>

/// Tells whether a TIFF or DNG file ends before the picture data its directories point to.
/// Readers fill what is missing with grey or black without failing, so the file is checked on
/// its own. Other raw formats built like a TIFF are left out: their directories do not always
/// describe their data. Any thread.
class TruncationCheck {
public:
    /// The text a read reports for such a file.
    static QString endsEarlyText();
    /// True when path is a TIFF or DNG file (by its name and its header) and a strip or tile of
    /// one of its images (sub-images included) lies beyond its end. False for any other file.
    static bool endsEarly(const QString &path);
};
