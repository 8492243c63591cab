#pragma once

#include <QString>

/// Tells whether a file built as a TIFF (TIFF images, DNG and the raw formats that follow
/// TIFF's layout) ends before the picture data its directories point to. Readers fill what
/// is missing with grey or black without failing, so the file is checked on its own.
/// Any thread.
class TruncationCheck {
public:
    /// The text a read reports for such a file.
    static QString endsEarlyText();
    /// True when path is a TIFF-structured file and a strip or tile of one of its images
    /// (sub-images included) lies beyond its end. False for any other file.
    static bool endsEarly(const QString &path);
};
