#pragma once

#include <QImage>
#include <QString>

/// Makes the small picture of an image file that lists of images show: the file's own
/// rendition where it has one (a camera raw file's embedded preview), else the decoded image,
/// scaled to fit `maxSide` and turned upright. Safe on any thread; each call is independent.
class ThumbnailLoader {
public:
    /// A null image when the file cannot be read.
    static QImage load(const QString &path, int maxSide);

private:
    static QImage readWithQt(const QString &path, int maxSide);
    static QImage readRaw(const QString &path, int maxSide);
    static QImage readWithOiio(const QString &path);
    static QImage upright(const QImage &image, int orientation);
};
