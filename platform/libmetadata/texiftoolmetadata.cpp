/*
 * Answers typed questions about an image from the ExifTool map held by the base class. An accessor
 * passes a list of keys to firstOf, textOf or numberOf, and the order of the list is the order of
 * preference. firstOf skips missing and blank values, textOf adds trimming, and numberOf also
 * skips values that are not positive. Cropping depends on orientation(), and the camera name on
 * make() and model(), so a change to those shows there too. Nothing is cached: each call reads the
 * map again.
 */
#include "texiftoolmetadata.h"

#include "cameraname.h"

#include <QtMath>

#include <algorithm>

namespace {

// The EXIF colour space code that names no space by itself; colorSpace() then needs the
// interoperability index.
constexpr int kUncalibrated = 65535;

// Only a double counts as a number; a value of another type is handled through its text.
bool isNumber(const QVariant &value) {
    return value.typeId() == QMetaType::Double;
}

/// A number, or the number of a text such as "5.6", or the first number of "0 200".
double toNumber(const QVariant &value) {
    if (isNumber(value))
        return value.toDouble();
    bool ok = false;
    // The whole text is tried first because toIntList would cut "5.6" to 5.
    const double exact = value.toString().trimmed().toDouble(&ok);
    if (ok)
        return exact;
    // For a list the first entry counts, so "0 200" gives 0. iso() needs the largest entry and
    // therefore does its own parsing.
    const QList<int> numbers = TMetadata::toIntList(value.toString());
    return numbers.isEmpty() ? 0.0 : numbers.first();
}

/// Canon's raw rotation in degrees as an EXIF orientation.
int orientationOfRotation(int degrees) {
    switch (degrees) {
    case 90:
        return 6;
    case 180:
        return 3;
    case 270:
        return 8;
    // 0 degrees and angles other than the three above count as upright.
    default:
        return 1;
    }
}

// Four significant digits keep 3.5 and 70 short. qFuzzyCompare is relative and unsuited to zero,
// so both ends must be positive, which lensModel() ensures.
QString formatRange(double from, double to) {
    const QString low = QString::number(from, 'g', 4);
    return qFuzzyCompare(from, to) ? low : low + QLatin1Char('-') + QString::number(to, 'g', 4);
}

} // namespace

TExifToolMetadata::TExifToolMetadata(const QVariantMap &metadata) : TMetadata(metadata) {}

// Takes over just the map, so the questions are answered by this class whatever subclass the other
// object is.
TExifToolMetadata::TExifToolMetadata(const TMetadata &other) : TMetadata(other.metadata()) {}

QVariant TExifToolMetadata::firstOf(std::initializer_list<const char *> keys) const {
    for (const char *key : keys) {
        const auto found = m_metadata.constFind(QString::fromLatin1(key));
        // A tag of blanks counts as absent and the next key is tried. A 0 counts as present, which
        // is why numberOf and iso test for it themselves.
        if (found != m_metadata.constEnd() && !found.value().toString().trimmed().isEmpty())
            return found.value();
    }
    return QVariant();
}

QString TExifToolMetadata::textOf(std::initializer_list<const char *> keys) const {
    return firstOf(keys).toString().trimmed();
}

float TExifToolMetadata::numberOf(std::initializer_list<const char *> keys) const {
    // Files write 0 for a value they do not know (a manual lens's f-number).
    for (const char *key : keys) {
        // An absent key gives an invalid QVariant, which toNumber turns into 0, so it is passed
        // over like a recorded 0.
        const double number = toNumber(getKey(QString::fromLatin1(key)));
        if (number > 0)
            return float(number);
    }
    return 0.0f;
}

QString TExifToolMetadata::cameraName() const {
    return CameraName::fromMakeModel(make(), model());
}

QPoint TExifToolMetadata::cropOrigin() const {
    const QList<int> origin = toIntList(getKey(QStringLiteral("EXIF:DefaultCropOrigin")).toString());
    // The stored origin is the top-left corner of the unturned frame; once the image is turned or
    // mirrored, another corner lies there.
    if (origin.size() < 2 || orientation() != 1)
        return QPoint(-1, -1);
    return QPoint(origin[0], origin[1]);
}

QSize TExifToolMetadata::cropSize() const {
    const QList<int> size = toIntList(getKey(QStringLiteral("EXIF:DefaultCropSize")).toString());
    if (size.size() < 2)
        return QSize(0, 0);
    const QSize stored(size[0], size[1]);
    // Orientations 5 to 8 swap the axes, so 1200 x 800 becomes 800 x 1200; 2 to 4 keep both sides.
    return orientation() >= 5 ? stored.transposed() : stored;
}

int TExifToolMetadata::orientation() const {
    const QVariant exif = firstOf({"EXIF:Orientation"});
    if (exif.isValid()) {
        const int value = int(toNumber(exif));
        // An EXIF value that is present settles the answer even when out of range: 9 gives 1 and
        // the rotation is not consulted.
        return value >= 1 && value <= 8 ? value : 1;
    }
    const QVariant rotation = firstOf({"MakerNotes:Rotation"});
    return rotation.isValid() ? orientationOfRotation(int(toNumber(rotation))) : 1;
}

int TExifToolMetadata::iso() const {
    for (const char *key : {"EXIF:ISO", "Composite:ISO", "MakerNotes:ISO", "EXIF:RecommendedExposureIndex"}) {
        // Keys are asked one at a time, since a value that is present but 0 must lead on to the
        // next key.
        const QVariant value = firstOf({key});
        if (!value.isValid())
            continue;
        // Some files keep a pair with an unused entry ("0 200" in Nikon maker notes).
        const QList<int> numbers =
            isNumber(value) ? QList<int>{qRound(value.toDouble())} : toIntList(value.toString());
        // The larger entry of "0 200" is the speed wherever the 0 stands. The empty check comes
        // first because max_element on an empty list returns the end iterator, which must not be
        // dereferenced.
        const int speed = numbers.isEmpty() ? 0 : *std::max_element(numbers.cbegin(), numbers.cend());
        if (speed > 0)
            return speed;
    }
    return 0;
}

QColorSpace TExifToolMetadata::colorSpace() const {
    // The profile is binary, so it is fetched as bytes and bypasses the blank-text test of
    // firstOf.
    const QByteArray icc = getKey(QStringLiteral("ICC_Profile:ICC_Profile")).toByteArray();
    if (!icc.isEmpty()) {
        const QColorSpace embedded = QColorSpace::fromIccProfile(icc);
        if (embedded.isValid())
            return embedded;
    }
    const QVariant exif = firstOf({"EXIF:ColorSpace"});
    if (!exif.isValid())
        return QColorSpace();
    const int code = int(toNumber(exif));
    const QString interop = textOf({"EXIF:InteropIndex"});
    if (code == 1)
        return QColorSpace(QColorSpace::SRgb);
    if (code == 2 || (code == kUncalibrated && interop == QLatin1String("R03")))
        return QColorSpace(QColorSpace::AdobeRgb);
    if (code == kUncalibrated && interop == QLatin1String("R98"))
        return QColorSpace(QColorSpace::SRgb);
    // Other codes, and 65535 without a known index, stay invalid so that callers can tell
    // "unknown" from sRGB.
    return QColorSpace();
}

QString TExifToolMetadata::make() const {
    return textOf({"EXIF:Make", "MakerNotes:Make", "XMP:Make"});
}

QString TExifToolMetadata::model() const {
    return textOf({"EXIF:Model", "MakerNotes:Model", "XMP:Model"});
}

QString TExifToolMetadata::uniqueCameraModel() const {
    return textOf({"EXIF:UniqueCameraModel"});
}

QString TExifToolMetadata::lensMake() const {
    return textOf({"EXIF:LensMake", "XMP:LensMake"});
}

QString TExifToolMetadata::lensModel() const {
    const QString name = textOf({"EXIF:LensModel", "MakerNotes:LensModel", "XMP:LensModel", "XMP:Lens"});
    if (!name.isEmpty())
        return name;
    // Maker notes that only record the range: shortest and longest focal length, then the
    // widest aperture at each.
    QStringList words = textOf({"MakerNotes:Lens", "EXIF:LensInfo", "XMP:LensInfo"})
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A range is exactly four words; a text of any other length is not interpreted.
    if (words.size() != 4)
        return QString();
    double range[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        range[i] = words[i].toDouble(&ok);
        // One unreadable or non-positive entry discards the whole range, so no half-known lens is
        // described.
        if (!ok || range[i] <= 0)
            return QString();
    }
    // 18, 70, 3.5 and 4.5 become "18-70mm f/3.5-4.5".
    return formatRange(range[0], range[1]) + QStringLiteral("mm f/") + formatRange(range[2], range[3]);
}

float TExifToolMetadata::aperture() const {
    // EXIF:ApertureValue is returned as stored, so the map must already hold it as an f-number.
    return numberOf({"EXIF:FNumber", "EXIF:ApertureValue", "MakerNotes:FNumber", "Composite:Aperture"});
}

float TExifToolMetadata::focalLength() const {
    return numberOf({"EXIF:FocalLength", "MakerNotes:FocalLength", "XMP:FocalLength"});
}
