#pragma once

#include <QColorSpace>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// The metadata of one image: a metadata map (ExifTool values keyed "Group:Tag", numbers
/// unconverted) with typed questions about the image. A value type: copy it freely and pass
/// it as const TMetadata&; every thread may read its own copy.
class TMetadata {
public:
    TMetadata() = default;
    explicit TMetadata(const QVariantMap &metadata);
    virtual ~TMetadata();
    TMetadata(const TMetadata &) = default;
    TMetadata &operator=(const TMetadata &) = default;

    /// The camera's name as the camera profiles are named ("Olympus E-M5 Mark II"); empty
    /// when the make or model is unknown.
    virtual QString cameraName() const = 0;
    /// Top-left of the crop in the image as it is shown; (-1, -1) asks to centre the crop.
    virtual QPoint cropOrigin() const = 0;
    /// Size of the crop in the image as it is shown; a width or height below 1 means no crop.
    virtual QSize cropSize() const = 0;
    /// EXIF orientation 1 to 8; 1 when unknown.
    virtual int orientation() const = 0;
    /// ISO speed; 0 when unknown.
    virtual int iso() const = 0;
    /// The image's colour space; invalid when nothing in the metadata tells it.
    virtual QColorSpace colorSpace() const = 0;
    virtual bool hasKey(const QString &key) const;
    virtual QVariant getKey(const QString &key) const;

    const QVariantMap &metadata() const { return m_metadata; }
    /// The integers of a number text ("512 512 512 512", "0 200"); fractions are cut, words
    /// that are no numbers are skipped.
    static QList<int> toIntList(const QString &text);

protected:
    QVariantMap m_metadata;
};
