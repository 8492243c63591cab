#pragma once

#include "tmetadata.h"

/// The metadata object over a map read by the ExifTool wrapper. Every accessor looks at the
/// standard EXIF tag first and then at the maker's own or the computed tags, so that raw
/// formats that keep a value only in their maker notes still answer.
class TExifToolMetadata : public TMetadata {
public:
    TExifToolMetadata() = default;
    explicit TExifToolMetadata(const QVariantMap &metadata);
    explicit TExifToolMetadata(const TMetadata &other);

    QString cameraName() const override;
    /// The DNG default crop (in the frame the sensor data is stored in): its origin when
    /// the image is shown unturned, else (-1, -1), which centres the crop.
    QPoint cropOrigin() const override;
    /// The DNG default crop's size, turned with the image for orientations 5 to 8; no crop
    /// (0 x 0) for files without one.
    QSize cropSize() const override;
    int orientation() const override;
    int iso() const override;
    /// From the embedded ICC profile when Qt can read it, else from the EXIF colour space
    /// (1 sRGB, 2 Adobe RGB, uncalibrated with the interoperability index R03 Adobe RGB,
    /// R98 sRGB).
    QColorSpace colorSpace() const override;

    QString make() const;
    QString model() const;
    /// The DNG UniqueCameraModel tag; empty when absent.
    QString uniqueCameraModel() const;
    QString lensMake() const;
    /// The lens's name; when the file names no lens but records its focal and aperture
    /// range, a description such as "20mm f/2.8" or "18-70mm f/3.5-4.5".
    QString lensModel() const;
    /// The f-number; 0 when unknown.
    float aperture() const;
    /// In millimetres; 0 when unknown.
    float focalLength() const;

private:
    QVariant firstOf(std::initializer_list<const char *> keys) const;
    QString textOf(std::initializer_list<const char *> keys) const;
    float numberOf(std::initializer_list<const char *> keys) const;
};
