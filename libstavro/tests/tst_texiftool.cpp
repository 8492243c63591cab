/*
 * Checks how TExifTool reads, caches, copies and saves image metadata, using fixture photos and
 * small images made by oiiotool. Reads go through a helper that expects the result signal before
 * the call returns, so no event loop is needed. Copies write into files of one temporary
 * directory, and the copy tests then look at those files through ExifToolReference or the exiftool
 * program. Several copy tests share one TExifTool, so values left behind by one copy could show up
 * in the next. The program has a second mode, chosen by an argument, which one of the tests starts
 * as a child process.
 */
#include "texiftool.h"

#include <texiftoolmetadata.h>

#include <exiftoolreference.h>
#include <filesizelimit.h>
#include <logcapture.h>
#include <testfixtures.h>

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr char kGpsJpeg[] = "images/Nikon_P6000_DSCN0010_gps.jpg";
constexpr char kCanonJpeg[] = "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg";
constexpr char kP3Png[] = "images/sharp_p3_8x8.png";
constexpr char kAdobeTiff[] = "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff";
constexpr char kNef[] = "raw/RAW_NIKON_D1.NEF";
constexpr char kDng[] = "raw/canon_eos_6d_lossy_linear.dng";
constexpr char kCmykJpeg[] = "images/sharp_CMYK_SWOP_EOS300D.jpg";
constexpr char kP3Jpeg[] = "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg";
constexpr char kGreyJpeg[] = "images/sharp_concert_grey_gamma22.jpg";
constexpr char kOrientation6Jpeg[] = "images/orientation/f6-exif.jpg";
// The text a copy must leave in EXIF:Software. copyCarriesTags compares it in full, so it has to
// change together with the string the copy writes.
constexpr char kSoftware[] = "Velmora Lumicor Alpha 1.1.6.0.rc";

/// The colour space of a fixture's embedded profile, as the reader tags its pixels.
QColorSpace embeddedColorSpace(const char *fixture) {
    // The spy is looked at right after the call, so the signal has to arrive before readMetadata
    // returns. With no signal the result is an invalid colour space, the same as for a file that
    // tells none.
    TExifTool tool;
    QSignalSpy spy(&tool, &TExifTool::readFinished);
    tool.readMetadata(TestFixtures::path(fixture));
    return spy.isEmpty() ? QColorSpace() : TExifToolMetadata(spy.at(0).at(1).toMap()).colorSpace();
}

// Reads path and returns the map carried by the one readFinished signal. If the signal is absent,
// repeated or sent for another path, the map holds only test:error. That map is not empty on
// purpose: tests that expect an empty map from a failed read do not mistake a lost signal for one.
QVariantMap read(TExifTool &tool, const QString &path) {
    QSignalSpy spy(&tool, &TExifTool::readFinished);
    tool.readMetadata(path);
    if (spy.count() != 1 || spy.at(0).at(0).toString() != path)
        return {{"test:error", "readFinished was not emitted once for the path"}};
    return spy.at(0).at(1).toMap();
}

/// A small image written by OpenImageIO, as the export writes its outputs; one per format is
/// written, later ones are copies of it.
QString writeImage(const QString &dir, const QString &name, int channels = 3) {
    const QString path = dir + "/" + name;
    // The name holds the channel count and the suffix, so images of different kinds do not share
    // an original: a 3-channel out.jpg is copied from original-written-3.jpg, a 1-channel one from
    // original-written-1.jpg.
    const QString original =
        dir + QStringLiteral("/original-written-%1.").arg(channels) + QFileInfo(name).suffix();
    if (!QFileInfo::exists(original)) {
        // Runs once for each kind of image, as the original then stays in the directory. If
        // oiiotool does not start, fails or takes over 30 seconds, the caller gets a null string
        // and has to check for it.
        QProcess process;
        process.start("oiiotool", {"--create", "64x48", QString::number(channels), "-o", original});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QString();
    }
    // QFile::copy refuses to replace an existing file, and some names are written again for each
    // data row (described.jpg is one), so the old file has to go first.
    QFile::remove(path);
    return QFile::copy(original, path) ? path : QString();
}

} // namespace

// Qt Test calls initTestCase first, then the other private slots in the order declared here, and
// runs a test once for each row of the _data function that bears its name. Files made in m_dir
// stay there for later rows and tests, so a name used twice meets what the first use left.
class tst_TExifTool : public QObject {
    Q_OBJECT
private slots:
    // When initTestCase fails, Qt Test skips the remaining tests, so they can rely on a usable
    // directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsTypedValues_data();
    void readsTypedValues();
    void iccProfileIsBytes();
    void metadataObject_data();
    void metadataObject();
    void dngHasFamilyOneKeys();
    void secondReadIsCached();
    void changedFileIsReadAgain();
    void failedReadIsNotCached();
    void badInput_data();
    void badInput();
    void slotMayReadAgain();
    void copyCarriesTags_data();
    void copyCarriesTags();
    void copyDescribesTheOutput_data();
    void copyDescribesTheOutput();
    void tiffOutputTakesOnlyTiffTags();
    void copyDoesNotLeakPendingValues();
    void preparedCopyIsTheSame_data();
    void preparedCopyIsTheSame();
    void endsWhilePreparing();
    void copyProfileName_data();
    void copyProfileName();
    void copyFailureIsReported_data();
    void copyFailureIsReported();
    void threadsReadAtOnce();
    void exitsWithLiveInterpreters();
    void saveMetadataToFile();
    void metadataFileCutShortIsReported();
    void iccFiles();

private:
    // Removed with the test object, along with the files copied into it.
    QTemporaryDir m_dir;
    TExifTool m_copier; // shared by the copy tests, as an export worker shares its own
};

// The type of the expected value counts as much as the value: 6.0 makes a double and "0220" a
// string, so each row also fixes whether the tag arrives as a number or as text.
void tst_TExifTool::readsTypedValues_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("JPEG make") << kCanonJpeg << "EXIF:Make" << QVariant("Canon");
    QTest::newRow("JPEG model") << kCanonJpeg << "EXIF:Model" << QVariant("Canon EOS 5D Mark III");
    QTest::newRow("JPEG orientation 6") << kCanonJpeg << "EXIF:Orientation" << QVariant(6.0);
    QTest::newRow("JPEG ISO") << kCanonJpeg << "EXIF:ISO" << QVariant(320.0);
    QTest::newRow("JPEG colour space code") << kCanonJpeg << "EXIF:ColorSpace" << QVariant(65535.0);
    QTest::newRow("JPEG file type") << kCanonJpeg << "File:FileType" << QVariant("JPEG");
    QTest::newRow("orientation 8") << "images/orientation/f8-exif.jpg"
                                   << "EXIF:Orientation" << QVariant(8.0);
    // Turned into a number this value would lose its leading zero and come back as 220.
    QTest::newRow("text that looks numeric stays text") << kGpsJpeg << "EXIF:ExifVersion" << QVariant("0220");
    // ExifTool ranks its signed composite above the EXIF value, which becomes a duplicate.
    QTest::newRow("GPS latitude") << kGpsJpeg << "Composite:GPSLatitude" << QVariant(43.4674483333333);
    QTest::newRow("GPS reference") << kGpsJpeg << "EXIF:GPSLatitudeRef" << QVariant("N");
    QTest::newRow("TIFF file type") << "images/Sony_FD92_DSC03925_camera.tif"
                                    << "File:FileType" << QVariant("TIFF");
    QTest::newRow("TIFF make") << "images/Sony_FD92_DSC03925_camera.tif"
                               << "EXIF:Make" << QVariant("SONY");
    QTest::newRow("NEF make") << kNef << "EXIF:Make" << QVariant("NIKON CORPORATION");
    QTest::newRow("NEF file type") << kNef << "File:FileType" << QVariant("NEF");
    QTest::newRow("CRW maker-note model") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                          << "MakerNotes:Model" << QVariant("Canon PowerShot G2");
}

void tst_TExifTool::readsTypedValues() {
    QFETCH(QString, fixture);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    TExifTool tool;
    const QVariantMap map = read(tool, TestFixtures::path(fixture));
    // Looked up before the value is used, because value() answers an absent key with an invalid
    // variant; the failure then names the key instead of a type mismatch.
    QVERIFY2(map.contains(key), qPrintable(key));
    const QVariant actual = map.value(key);
    QCOMPARE(actual.typeId(), expected.typeId());
    // An exact comparison would be too strict. If the value read for the latitude 43.4674483333333
    // carries on its run of threes, the two differ by about 3e-14, which is far below this limit.
    constexpr double kPrintedDigitsTolerance = 1e-9; // expected values carry 15 significant digits
    if (expected.typeId() == QMetaType::Double)
        QVERIFY2(qAbs(actual.toDouble() - expected.toDouble()) < kPrintedDigitsTolerance,
                 qPrintable(actual.toString()));
    else
        QCOMPARE(actual, expected);
}

// Takes the profile as exiftool -b prints it and expects the same bytes from the read. The type is
// compared as well, because a profile passed through a QString could have bytes changed that are
// not valid text.
void tst_TExifTool::iccProfileIsBytes() {
    const QString path = TestFixtures::path(kAdobeTiff);
    QProcess exiftool;
    exiftool.start("exiftool", {"-b", "-ICC_Profile", path});
    QVERIFY(exiftool.waitForFinished(30000));
    const QByteArray expected = exiftool.readAllStandardOutput();
    // Without this check an exiftool run that prints nothing would be matched by an equally empty
    // profile from the read.
    QVERIFY(!expected.isEmpty());
    TExifTool tool;
    const QVariant icc = read(tool, path).value("ICC_Profile:ICC_Profile");
    QCOMPARE(icc.typeId(), QMetaType::QByteArray);
    QCOMPARE(icc.toByteArray(), expected);
}

void tst_TExifTool::metadataObject_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("cameraName");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("iso");
    QTest::addColumn<QColorSpace>("colorSpace"); // invalid: none told
    // Rows without a crop expect QSize(0, 0). A default QSize() is -1 x -1 and would not compare
    // equal to it.
    QTest::addColumn<QSize>("cropSize");
    // A default QColorSpace is invalid, which metadataObject takes to mean that the metadata must
    // not yield a colour space at all.
    const QColorSpace none;
    QTest::newRow("Canon JPEG, Adobe RGB by interop index")
        << kCanonJpeg << "Canon EOS 5D Mark III" << 6 << 320 << QColorSpace(QColorSpace::AdobeRgb)
        << QSize(0, 0);
    QTest::newRow("iPhone JPEG, Display P3 profile")
        << "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg"
        << "Apple iPhone 13 Pro" << 6 << 40 << QColorSpace(QColorSpace::DisplayP3) << QSize(0, 0);
    QTest::newRow("16-bit TIFF, Adobe RGB profile")
        << kAdobeTiff << "Fujifilm X-T2" << 1 << 800 << QColorSpace(QColorSpace::AdobeRgb) << QSize(0, 0);
    QTest::newRow("GPS JPEG, sRGB") << kGpsJpeg << "Nikon COOLPIX P6000" << 1 << 64
                                    << QColorSpace(QColorSpace::SRgb) << QSize(0, 0);
    QTest::newRow("NEF, ISO in maker notes") << kNef << "Nikon D1" << 1 << 200 << none << QSize(0, 0);
    QTest::newRow("CRW, all in maker notes") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                             << "Canon PowerShot G2" << 1 << 50 << none << QSize(0, 0);
    QTest::newRow("DNG, default crop")
        << kDng << "Canon EOS 6D" << 1 << 1000 << QColorSpace(QColorSpace::SRgb) << QSize(1224, 816);
}

void tst_TExifTool::metadataObject() {
    QFETCH(QString, fixture);
    QFETCH(QString, cameraName);
    QFETCH(int, orientation);
    QFETCH(int, iso);
    QFETCH(QColorSpace, colorSpace);
    QFETCH(QSize, cropSize);
    TExifTool tool;
    const TExifToolMetadata metadata(read(tool, TestFixtures::path(fixture)));
    QCOMPARE(metadata.cameraName(), cameraName);
    QCOMPARE(metadata.orientation(), orientation);
    QCOMPARE(metadata.iso(), iso);
    // Validity is compared first, so a row that expects no colour space is settled here. For the
    // others the check below prints the description of the space that was found.
    QCOMPARE(metadata.colorSpace().isValid(), colorSpace.isValid());
    if (colorSpace.isValid())
        QVERIFY2(metadata.colorSpace() == colorSpace, qPrintable(metadata.colorSpace().description()));
    QCOMPARE(metadata.cropSize(), cropSize);
}

// For a DNG the map must hold tags under the directory they stand in as well as under the general
// group: the same make is found as EXIF:Make and as IFD0:Make.
void tst_TExifTool::dngHasFamilyOneKeys() {
    // An upper-case suffix counts as a DNG too.
    const QString path = TestFixtures::copy(kDng, m_dir.path(), "family.DNG");
    QVERIFY(!path.isEmpty());
    TExifTool tool;
    const QVariantMap map = read(tool, path);
    QCOMPARE(map.value("EXIF:Make").toString(), QString("Canon"));
    QCOMPARE(map.value("IFD0:Make").toString(), QString("Canon"));
    QCOMPARE(map.value("IFD0:UniqueCameraModel").toString(), QString("Canon EOS 6D"));
    QVERIFY(map.contains("ExifIFD:ISO"));
    // The raw image's own directory keeps its photometric interpretation apart from IFD0's.
    QCOMPARE(map.value("SubIFD:PhotometricInterpretation").toInt(), 34892);
    // The NEF has an EXIF:Make too, so the absence of IFD0:Make shows that the extra keys are not
    // added for each raw file.
    const QVariantMap plain = read(tool, TestFixtures::path(kNef));
    QVERIFY(!plain.contains("IFD0:Make"));
}

// A cache hit is recognised by a line in the log, so this test and changedFileIsReadAgain depend
// on the wording of that message in TExifTool.
void tst_TExifTool::secondReadIsCached() {
    // Reads a copy with a name of its own. The cache is shared between instances, and an earlier
    // test may already have read the fixture itself, which would make the first read below a hit.
    const QString path = TestFixtures::copy(kNef, m_dir.path(), "cached.NEF");
    QVERIFY(!path.isEmpty());
    TExifTool tool;
    LogCapture log;
    const QVariantMap first = read(tool, path);
    // Shows that the first read brought real values; otherwise two equally useless maps would pass
    // the comparison at the end.
    QVERIFY(first.value("Composite:RedBalance").toDouble() > 0);
    QCOMPARE(log.count("Returning cached metadata"), 0);
    // Another instance shares the cache.
    TExifTool other;
    const QVariantMap second = read(other, path);
    QCOMPARE(log.count("Returning cached metadata"), 1);
    QCOMPARE(second, first);
}

// Takes one path through three events that must end the use of its cached map: a copy written into
// it, another file put in its place, and an explicit drop. The log count is a running total, so it
// only rises on a hit; the checks see it go 0, 1, 1, 2, 2.
void tst_TExifTool::changedFileIsReadAgain() {
    const QString path = TestFixtures::copy(kCanonJpeg, m_dir.path(), "changed.jpg");
    const QString other = TestFixtures::copy(kGpsJpeg, m_dir.path(), "other.jpg");
    QVERIFY(!path.isEmpty() && !other.isEmpty());
    TExifTool tool;
    QCOMPARE(read(tool, path).value("EXIF:Orientation").toInt(), 6);

    // The export's overwrite writes Orientation 1 into the file: the next read must see it.
    QVERIFY(tool.copyMetadata(path, path, QColorSpace(QColorSpace::SRgb)));
    // Started after the first read and the copy, so that the total below counts only the reads
    // that follow.
    LogCapture log;
    QCOMPARE(read(tool, path).value("EXIF:Orientation").toInt(), 1);
    QCOMPARE(log.count("Returning cached metadata"), 0);

    // A file replaced by another under the same name.
    QCOMPARE(read(tool, path).value("EXIF:Orientation").toInt(), 1);
    QCOMPARE(log.count("Returning cached metadata"), 1);
    // QFile::rename does not replace an existing file, so the old one has to be removed first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    QCOMPARE(read(tool, path).value("EXIF:Make").toString(), QString("NIKON"));
    QCOMPARE(log.count("Returning cached metadata"), 1);

    // An explicit drop.
    QVERIFY(!read(tool, path).isEmpty());
    QCOMPARE(log.count("Returning cached metadata"), 2);
    TExifTool::forgetCachedMetadata(path);
    QVERIFY(!read(tool, path).isEmpty());
    QCOMPARE(log.count("Returning cached metadata"), 2);
}

// Had the empty result of the first read been kept, the second read would still be empty after the
// file has appeared.
void tst_TExifTool::failedReadIsNotCached() {
    const QString path = m_dir.filePath("arrives-later.jpg");
    TExifTool tool;
    // Besides hiding the message, ignoreMessage demands it: the test fails if the error is not
    // logged.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Unable to run ExtractInfo"));
    QVERIFY(read(tool, path).isEmpty());
    QVERIFY(QFile::copy(TestFixtures::path(kGpsJpeg), path));
    QCOMPARE(read(tool, path).value("EXIF:Make").toString(), QString("NIKON"));
}

void tst_TExifTool::badInput_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("empty");         // the read fails as a whole
    QTest::addColumn<QString>("fileType");   // else what the file is taken for
    // If the fixture cannot be opened this array is empty, and the truncated row then fails
    // because no JPEG is recognised.
    const QByteArray jpeg = [] {
        QFile file(TestFixtures::path(kGpsJpeg));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QTest::newRow("missing") << "missing.jpg" << QByteArray() << true << "";
    // QByteArray("") is empty but not null, while the QByteArray() of the row above is null.
    // badInput tells them apart with isNull(): this row gets a file of zero bytes, the other gets
    // no file.
    QTest::newRow("empty file") << "empty.jpg" << QByteArray("") << true << "";
    // The type has to come from the content and not from the suffix, and a file that is not an
    // image still gives a map.
    QTest::newRow("text named .jpg") << "text.jpg" << QByteArray("just some text\n") << false << "TXT";
    // The first 2000 bytes are enough for the file to be recognised, so a damaged photo has to
    // yield what can be read instead of failing as a whole.
    QTest::newRow("truncated JPEG") << "truncated.jpg" << jpeg.left(2000) << false << "JPEG";
}

void tst_TExifTool::badInput() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, empty);
    QFETCH(QString, fileType);
    const QString path = m_dir.filePath("bad-" + name);
    if (!content.isNull()) {
        // Leaving this block closes the file, which puts the buffered content on disk before the
        // read below opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    TExifTool tool;
    // The message is announced only for the rows that fail as a whole, because an announced
    // message that does not come would fail the test.
    if (empty)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Unable to run ExtractInfo"));
    const QVariantMap map = read(tool, path);
    QCOMPARE(map.isEmpty(), empty);
    if (!empty)
        QCOMPARE(map.value("File:FileType").toString(), fileType);
}

// Starts a second read from inside the slot that receives the first result. TExifTool must
// therefore have finished with its own state by the time it emits readFinished.
void tst_TExifTool::slotMayReadAgain() {
    const QString path = TestFixtures::path(kGpsJpeg);
    TExifTool tool;
    int calls = 0;
    // The second read calls this same slot again, so the counter stops the chain after one repeat.
    // Both results have arrived when the outer readMetadata returns, which is why exactly 2 can be
    // checked at once.
    connect(&tool, &TExifTool::readFinished, this, [&](const QString &filePath) {
        if (++calls == 1)
            tool.readMetadata(filePath);
    });
    tool.readMetadata(path);
    QCOMPARE(calls, 2);
}

void tst_TExifTool::copyCarriesTags_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QColorSpace>("colorSpace");
    QTest::addColumn<double>("colorSpaceTag");   // expected EXIF:ColorSpace, 0: none
    QTest::addColumn<QString>("iccDescription"); // expected profile description, empty: none
    const QColorSpace srgb(QColorSpace::SRgb), adobe(QColorSpace::AdobeRgb),
        proPhoto(QColorSpace::ProPhotoRgb);
    // The expected names are taken from Qt, so the rows do not depend on how Qt words its profile
    // descriptions.
    const QString adobeName = adobe.description(), proPhotoName = proPhoto.description();
    // With an sRGB output the copy is expected to carry the code 1 and no profile, whereas the
    // Adobe RGB and ProPhoto RGB rows need a profile to say what the pixels are.
    QTest::newRow("JPEG, sRGB keeps the source's") << kGpsJpeg << "out.jpg" << srgb << 1.0 << "";
    QTest::newRow("JPEG, Adobe RGB") << kGpsJpeg << "adobe.jpg" << adobe << 65535.0 << adobeName;
    QTest::newRow("PNG, Adobe RGB") << kGpsJpeg << "adobe.png" << adobe << 65535.0 << adobeName;
    QTest::newRow("TIFF, Adobe RGB") << kGpsJpeg << "adobe.tif" << adobe << 65535.0 << adobeName;
    QTest::newRow("TIFF, ProPhoto RGB") << kGpsJpeg << "prophoto.tif" << proPhoto << 65535.0 << proPhotoName;
    QTest::newRow("JPEG, source ICC carried")
        << kP3Png << "p3.jpg" << embeddedColorSpace(kP3Png) << 0.0 << "Display P3";
}

// Copies the tags of source onto a freshly written image and compares the two files as
// ExifToolReference reads them. Orientation and Software are the exceptions: they have fixed
// values in the output, whatever the source says.
void tst_TExifTool::copyCarriesTags() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QColorSpace, colorSpace);
    QFETCH(double, colorSpaceTag);
    QFETCH(QString, iccDescription);
    const QString sourcePath = TestFixtures::path(source);
    const QString targetPath = writeImage(m_dir.path(), target);
    QVERIFY(!targetPath.isEmpty());
    TExifTool &tool = m_copier;
    QSignalSpy finished(&tool, &TExifTool::copyFinished);
    QSignalSpy failed(&tool, &TExifTool::copyFailed);
    // The signal counts are checked straight after this call, so copyFinished has to be emitted
    // before it returns.
    QVERIFY(tool.copyMetadata(sourcePath, targetPath, colorSpace));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.at(0), (QVariantList{sourcePath, targetPath}));

    const QVariantMap written = ExifToolReference::metadata(targetPath);
    const QVariantMap original = ExifToolReference::metadata(sourcePath);
    QVERIFY(!written.isEmpty());
    QCOMPARE(written.value("EXIF:Orientation").toInt(), 1);
    QCOMPARE(written.value("EXIF:Software").toString(), QString(kSoftware));
    // A tag that the source lacks must be absent from the copy too: both lookups then give invalid
    // variants, which compare equal.
    QCOMPARE(written.value("EXIF:Make"), original.value("EXIF:Make"));
    QCOMPARE(written.value("EXIF:Model"), original.value("EXIF:Model"));
    if (original.contains("EXIF:GPSLatitude")) {
        constexpr double kDegreeTolerance = 1e-6; // written as rationals
        QVERIFY(qAbs(written.value("EXIF:GPSLatitude").toDouble() -
                     original.value("EXIF:GPSLatitude").toDouble()) < kDegreeTolerance);
        QCOMPARE(written.value("EXIF:GPSLatitudeRef"), original.value("EXIF:GPSLatitudeRef"));
    }
    QCOMPARE(written.value("EXIF:ColorSpace").toDouble(), colorSpaceTag);
    QCOMPARE(written.value("ICC_Profile:ProfileDescription").toString(), iccDescription);
}

void tst_TExifTool::copyDescribesTheOutput_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("channels");           // of the written output
    QTest::addColumn<QColorSpace>("colorSpace"); // of the written pixels, as the writer passes it
    QTest::addColumn<QVariant>("colorSpaceTag"); // ExifIFD:ColorSpace; invalid: none
    QTest::addColumn<QString>("profile");        // ICC description; empty: no profile
    QTest::addColumn<QString>("interop");        // InteropIFD:InteropIndex; empty: none
    // For three channels, an invalid colour space leads to an output described as sRGB: code 1, an
    // sRGB profile and the index R98. A valid one is described as passed.
    const QColorSpace srgb(QColorSpace::SRgb), adobe(QColorSpace::AdobeRgb);
    // The reader's pixels of a CMYK file are RGB, and carry no colour space of their own.
    QTest::newRow("CMYK JPEG") << kCmykJpeg << 3 << QColorSpace() << QVariant(1) << srgb.description()
                               << "R98";
    QTest::newRow("raw developed to sRGB")
        << kNef << 3 << QColorSpace() << QVariant(1) << srgb.description() << "R98";
    QTest::newRow("uncalibrated without profile")
        << kOrientation6Jpeg << 3 << QColorSpace() << QVariant(1) << srgb.description() << "R98";
    QTest::newRow("Adobe RGB by interoperability")
        << kCanonJpeg << 3 << adobe << QVariant(65535) << adobe.description() << "R03";
    QTest::newRow("Display P3 kept") << kP3Jpeg << 3 << embeddedColorSpace(kP3Jpeg) << QVariant(65535)
                                     << "Display P3"
                                     << "";
    QTest::newRow("sRGB source kept") << kGpsJpeg << 3 << srgb << QVariant(1) << ""
                                      << "R98";
    // Here the invalid colour space does not lead to an sRGB description: with one channel the
    // grey profile of the source still fits the pixels, so it stays and no colour space code is
    // expected.
    QTest::newRow("grey profile kept on grey")
        << kGreyJpeg << 1 << QColorSpace() << QVariant() << "Gray Gamma 2.2"
        << "";
    // An RGB profile cannot describe pixels of one channel, so it has to go although the colour
    // space passed in is valid. The colour space code is still expected.
    QTest::newRow("colour profile dropped on grey")
        << kP3Jpeg << 1 << embeddedColorSpace(kP3Jpeg) << QVariant(65535) << ""
        << "";
}

void tst_TExifTool::copyDescribesTheOutput() {
    QFETCH(QString, source);
    QFETCH(int, channels);
    QFETCH(QColorSpace, colorSpace);
    QFETCH(QVariant, colorSpaceTag);
    QFETCH(QString, profile);
    QFETCH(QString, interop);
    // The same name serves each row. writeImage replaces the file, so no tags of the previous row
    // are left in it.
    const QString target = writeImage(m_dir.path(), "described.jpg", channels);
    QVERIFY(!target.isEmpty());
    QVERIFY(m_copier.copyMetadata(TestFixtures::path(source), target, colorSpace));

    const QVariantMap written = ExifToolReference::groupedMetadata(target);
    QVERIFY(!written.isEmpty());
    QCOMPARE(written.value("File:ColorComponents").toInt(), channels);
    QCOMPARE(written.value("ExifIFD:ColorSpace").toInt(), colorSpaceTag.toInt());
    // The line above cannot tell an absent tag from the value 0, since toInt() gives 0 for both;
    // this one settles whether the tag is there.
    QCOMPARE(written.contains("ExifIFD:ColorSpace"), colorSpaceTag.isValid());
    QCOMPARE(written.value("ICC_Profile:ProfileDescription").toString(), profile);
    // The colour space field of an ICC header is four characters long, so RGB is padded with a
    // space that trimmed() takes off. A profile of the wrong kind would be caught here even if its
    // description matched.
    if (!profile.isEmpty())
        QCOMPARE(written.value("ICC-header:ColorSpaceData").toString().trimmed(),
                 QString(channels == 1 ? "GRAY" : "RGB"));
    QCOMPARE(written.value("InteropIFD:InteropIndex").toString(), interop);
    QVERIFY(!written.contains("XMP-photoshop:ICCProfileName"));
    // Sizes, orientation and thumbnail of the written 64 x 48 image, whatever the source had.
    QCOMPARE(written.value("ExifIFD:ExifImageWidth").toInt(), 64);
    QCOMPARE(written.value("ExifIFD:ExifImageHeight").toInt(), 48);
    QCOMPARE(written.value("IFD0:Orientation").toInt(), 1);
    // All keys are searched because a thumbnail can turn up under more than one group: the pattern
    // finds whatever lies in IFD1 and, in other groups, keys that end in ThumbnailImage or
    // ThumbnailOffset.
    const QStringList keys = written.keys();
    QVERIFY2(keys.filter(QRegularExpression("^IFD1:|Thumbnail(Image|Offset)$")).isEmpty(),
             qPrintable(keys.join(' ')));
    // The XMP block can repeat the picture size. Left in place, it would still state the size of
    // the source next to the correct 64 x 48 in the EXIF data.
    QVERIFY2(keys.filter(QRegularExpression("^XMP-tiff:Image(Width|Height)$")).isEmpty(),
             qPrintable(keys.join(' ')));
}

// Makes two copies with one TExifTool. The first source has a position and an Adobe RGB output,
// the second must come out with neither, so any value still pending from the first copy would
// appear in the second file.
void tst_TExifTool::copyDoesNotLeakPendingValues() {
    const QString first = writeImage(m_dir.path(), "leak-a.jpg");
    const QString second = writeImage(m_dir.path(), "leak-b.jpg");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    TExifTool tool;
    QVERIFY(tool.copyMetadata(TestFixtures::path(kGpsJpeg), first, QColorSpace(QColorSpace::AdobeRgb)));
    // Proves that a position was really written the first time; without that, its absence from the
    // second file would say nothing.
    QVERIFY(ExifToolReference::metadata(first).contains("EXIF:GPSLatitude"));
    QVERIFY(tool.copyMetadata(TestFixtures::path(kCanonJpeg), second, QColorSpace(QColorSpace::SRgb)));
    const QVariantMap written = ExifToolReference::metadata(second);
    QCOMPARE(written.value("EXIF:Model").toString(), QString("Canon EOS 5D Mark III"));
    const QStringList keys = written.keys();
    QVERIFY2(keys.filter(QRegularExpression("GPS(Latitude|Longitude|Altitude|Position)")).isEmpty(),
             "the first photo's position leaked");
    QVERIFY(written.value("ICC_Profile:ProfileDescription").toString() !=
            QColorSpace(QColorSpace::AdobeRgb).description());
}

// The samples are the files handed to the constructor. Whatever they are, even a path that does
// not exist or an empty list, the copy made afterwards has to be the same.
void tst_TExifTool::preparedCopyIsTheSame_data() {
    QTest::addColumn<QStringList>("samples");
    QTest::newRow("prepared from the source") << QStringList{TestFixtures::path(kNef)};
    QTest::newRow("prepared from other kinds")
        << QStringList{TestFixtures::path(kGpsJpeg), TestFixtures::path(kDng)};
    QTest::newRow("prepared from a missing file") << QStringList{m_dir.filePath("missing.nef")};
    QTest::newRow("prepared from nothing") << QStringList{};
}

// Copies one NEF twice, with the shared tool and with one constructed from the samples, and
// expects equal tags in both outputs.
void tst_TExifTool::preparedCopyIsTheSame() {
    QFETCH(QStringList, samples);
    // The row's name becomes part of the file names, so rows do not share outputs: the last one
    // writes prepared-from-nothing-plain.jpg and prepared-from-nothing-prepared.jpg.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString plain = writeImage(m_dir.path(), tag + "-plain.jpg");
    const QString prepared = writeImage(m_dir.path(), tag + "-prepared.jpg");
    QVERIFY(!plain.isEmpty() && !prepared.isEmpty());
    const QString source = TestFixtures::path(kNef);
    const QColorSpace srgb(QColorSpace::SRgb);
    QVERIFY(m_copier.copyMetadata(source, plain, srgb));
    TExifTool tool(samples);
    QSignalSpy finished(&tool, &TExifTool::copyFinished);
    QVERIFY(tool.copyMetadata(source, prepared, srgb));
    QCOMPARE(finished.count(), 1);

    // Everything but what names and dates the file itself.
    const auto tags = [](const QString &path) {
        QVariantMap map = ExifToolReference::metadata(path);
        map.removeIf(
            [](const auto &entry) { return entry.key().startsWith("File:") || entry.key() == "SourceFile"; });
        return map;
    };
    const QVariantMap expected = tags(plain);
    // A tag from the maker notes has to be among those compared, as two copies that had both lost
    // them would also be equal.
    QVERIFY(expected.contains("MakerNotes:LensType"));
    QCOMPARE(tags(prepared), expected);
}

void tst_TExifTool::endsWhilePreparing() {
    // Destroyed at once, while its interpreter is still starting: it waits for the start.
    const auto tool = std::make_unique<TExifTool>(QStringList{TestFixtures::path(kNef)});
    // The pointer is only looked at; what is tested is the destructor that runs when the function
    // ends and has to return.
    QVERIFY(tool);
}

void tst_TExifTool::copyProfileName_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("expected"); // empty: the DNG's own value stays
    QTest::newRow("dng, source never read") << kGpsJpeg << false << "plain.dng"
                                            << "Adobe Standard";
    QTest::newRow("dng, source lacks the tag") << kGpsJpeg << true << "lacking.dng"
                                               << "Adobe Standard";
    // This source is not a fixture. copyProfileName recognises the name and uses a DNG it prepares
    // in m_dir.
    QTest::newRow("dng, embedded name") << "profiled.dng" << true << "embedded.dng"
                                        << "Camera Faithful";
    QTest::newRow("upper-case DNG alike") << "profiled.dng" << true << "upper.DNG"
                                          << "Camera Faithful";
}

void tst_TExifTool::copyProfileName() {
    QFETCH(QString, source);
    QFETCH(bool, readFirst);
    QFETCH(QString, targetName);
    QFETCH(QString, expected);
    // A source with a ProfileName of its own, and targets whose own name is overwritten or not.
    const QString profiled = m_dir.filePath("profiled.dng");
    // Made by the first row that runs and kept for the later ones.
    if (!QFileInfo::exists(profiled)) {
        QVERIFY(QFile::copy(TestFixtures::path(kDng), profiled));
        // QFile::copy carries over the permissions of the fixture, which may be read-only, and
        // exiftool has to write into the copy.
        QVERIFY(QFile::setPermissions(profiled, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(QProcess::execute("exiftool",
                                   {"-q", "-overwrite_original", "-ProfileName=Camera Faithful", profiled}),
                 0);
    }
    const QString sourcePath = source == "profiled.dng" ? profiled : TestFixtures::path(source);
    const QString target = TestFixtures::copy(kDng, m_dir.path(), targetName);
    QVERIFY(!target.isEmpty());
    // Gives each target a name that no row expects, so a copy that leaves the tag alone cannot
    // pass.
    QCOMPARE(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-ProfileName=Old Name", target}),
             0);
    TExifTool &tool = m_copier;
    // Sets up whether the metadata of the source is cached when the copy starts. Forgetting is
    // needed for the row that was never read, because the cache is shared and other tests read the
    // same fixture.
    if (readFirst)
        QVERIFY(!read(tool, sourcePath).isEmpty());
    else
        TExifTool::forgetCachedMetadata(sourcePath);
    QVERIFY(tool.copyMetadata(sourcePath, target, QColorSpace(QColorSpace::SRgb)));
    QCOMPARE(ExifToolReference::metadata(target).value("EXIF:ProfileName").toString(), expected);
}

// Each row is a destination that cannot be written, with the reason that copyFailed must pass on.
void tst_TExifTool::copyFailureIsReported_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("error"); // ExifTool's own reason
    QTest::newRow("missing folder") << "no-such-folder/out.jpg"
                                    << "Error opening file";
    QTest::newRow("destination is a folder") << "a-folder.jpg"
                                             << "Format error in file";
    QTest::newRow("destination is text") << "text-out.jpg"
                                         << "Not a valid JPG (looks more like a TXT)";
}

void tst_TExifTool::copyFailureIsReported() {
    QFETCH(QString, destination);
    QFETCH(QString, error);
    // A folder with the name of an image. mkpath also succeeds when the folder exists, so each row
    // can run this line again.
    QVERIFY(QDir(m_dir.path()).mkpath("a-folder.jpg"));
    QFile text(m_dir.filePath("text-out.jpg"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    QVERIFY(text.write("not an image\n") > 0);
    // Closed here so that the text is on disk when the copy looks at the file.
    text.close();
    const QString path = m_dir.filePath(destination);
    TExifTool &tool = m_copier;
    QSignalSpy finished(&tool, &TExifTool::copyFinished);
    QSignalSpy failed(&tool, &TExifTool::copyFailed);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Unable to write metadata to"));
    QVERIFY(!tool.copyMetadata(TestFixtures::path(kGpsJpeg), path, QColorSpace(QColorSpace::SRgb)));
    QCOMPARE(finished.count(), 0);
    // The failure is told in three ways that must agree: the return value, one copyFailed and no
    // copyFinished. Arguments 1 and 2 of the signal are the destination and the reason.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(1).toString(), path);
    QCOMPARE(failed.at(0).at(2).toString(), error);

    // The handle stays usable, and nothing of the failed copy reaches the next one.
    const QString next = writeImage(m_dir.path(), "after-failure.jpg");
    QVERIFY(!next.isEmpty());
    QVERIFY(tool.copyMetadata(TestFixtures::path(kCanonJpeg), next, QColorSpace(QColorSpace::SRgb)));
    QVERIFY(!ExifToolReference::metadata(next).contains("EXIF:GPSLatitude"));
}

// Four threads, each with its own TExifTool, read 50 files apiece at the same time, and each
// result must belong to the file that was asked for. Mismatches are counted and compared after the
// threads have ended, since a QCOMPARE inside a worker would only leave its lambda and not the
// test.
void tst_TExifTool::threadsReadAtOnce() {
    // Distinct names, so that every read runs the engine.
    struct Case {
        const char *fixture;
        const char *make;
    };
    const Case cases[] = {{kGpsJpeg, "NIKON"},
                          {kCanonJpeg, "Canon"},
                          {kNef, "NIKON CORPORATION"},
                          {kAdobeTiff, "FUJIFILM"},
                          {"images/Nikon_D300_lens_data_progressive.jpg", "NIKON CORPORATION"}};
    constexpr int kThreads = 4;
    constexpr int kFilesPerThread = 50;
    QStringList paths[kThreads];
    QStringList makes[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFilesPerThread; ++i) {
            // Shifting by t makes the threads read different fixtures at the same step: at i = 0
            // they take cases 0, 1, 2 and 3. Thread 2 at i = 4 gets (2 + 4) % 5 = 1, the second
            // case.
            const Case &c = cases[(t + i) % std::size(cases)];
            // Both numbers are in the name, which gives 200 distinct paths, so that no read is
            // answered from the cache for another copy of the same fixture.
            const QString name = QString("thread%1-%2.%3").arg(t).arg(i).arg(QFileInfo(c.fixture).suffix());
            paths[t].append(TestFixtures::copy(c.fixture, m_dir.path(), name));
            QVERIFY(!paths[t].last().isEmpty());
            makes[t].append(c.make);
        }
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The arrays and the counter
        // are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            TExifTool tool;
            for (int i = 0; i < kFilesPerThread; ++i) {
                QVariantMap map;
                // Ends the connection at the close of each pass. Without it the slots of earlier
                // passes would stay connected and write to maps that no longer exist. It is
                // declared after map so that it is destroyed first.
                QObject context;
                QObject::connect(&tool, &TExifTool::readFinished, &context,
                                 [&](const QString &, const QVariantMap &m) { map = m; });
                tool.readMetadata(paths[t][i]);
                // The make alone would accept the result of another file from the same camera
                // maker, so the file name is compared too.
                if (map.value("EXIF:Make").toString() != makes[t][i] ||
                    map.value("File:FileName").toString() != QFileInfo(paths[t][i]).fileName())
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

void tst_TExifTool::exitsWithLiveInterpreters() {
    // The helper mode of this program leaves interpreters alive on three threads and exits.
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--exit-with-live-interpreters", TestFixtures::path(kGpsJpeg)});
    // Longer than the 50 seconds the helper itself waits for its reads, so a slow helper still
    // ends on its own and prints how far it got.
    QVERIFY(helper.waitForFinished(60000));
    // A crash while the process shuts down around the live interpreters would show up here as
    // CrashExit.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // The helper counts only reads that gave a non-empty map, so 3 means that each of its threads
    // had a working interpreter.
    QCOMPARE(helper.readAllStandardOutput().trimmed(), QByteArray("read 3"));
}

void tst_TExifTool::saveMetadataToFile() {
    const QString json = m_dir.filePath("metadata.json");
    TExifTool tool;
    QSignalSpy saved(&tool, &TExifTool::saveFinished);
    tool.saveMetadataToFile(TestFixtures::path(kCanonJpeg), json);
    QCOMPARE(saved.count(), 1);
    QFile file(json);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(object.value("EXIF:Orientation").toDouble(), 6.0);
    QCOMPARE(object.value("EXIF:Model").toString(), QString("Canon EOS 5D Mark III"));
}

void tst_TExifTool::metadataFileCutShortIsReported() {
    const QString json = m_dir.filePath("cut-short.json");
    TExifTool tool;
    QSignalSpy saved(&tool, &TExifTool::saveFinished);
    {
        // The limit object is confined to this block, so it exists only around the save. isSet()
        // is checked because without a limit the file would be written whole and the expected
        // warning would not come.
        const FileSizeLimit limit(16);
        QVERIFY(limit.isSet());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to write metadata to"));
        tool.saveMetadataToFile(TestFixtures::path(kCanonJpeg), json);
    }
    QCOMPARE(saved.count(), 1); // the signal follows regardless
}

void tst_TExifTool::iccFiles() {
    const QString adobe = TExifTool::adobeFile();
    const QString proPhoto = TExifTool::proPhotoFile();
    QCOMPARE(QFileInfo(adobe).fileName(), QString("Adobe.icc"));
    // Asking again has to give the same path.
    QCOMPARE(TExifTool::adobeFile(), adobe);
    for (const auto &[path, named] :
         {std::pair{adobe, QColorSpace::AdobeRgb}, {proPhoto, QColorSpace::ProPhotoRgb}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is judged by the profile it contains, parsed by Qt, and not by its name.
        QVERIFY(QColorSpace::fromIccProfile(file.readAll()) == QColorSpace(named));
    }
}

/// Leaves three interpreters alive on threads that are still running when the process exits.
int exitWithLiveInterpreters(const QString &path) {
    std::atomic<int> read{0};
    for (int i = 0; i < 3; ++i) {
        std::thread([&read, path] {
            TExifTool tool;
            QObject::connect(&tool, &TExifTool::readFinished,
                             [&read](const QString &, const QVariantMap &map) {
                                 if (!map.isEmpty())
                                     ++read;
                             });
            // Drops a map that another thread may already have cached for the same path, since a
            // cached answer would not need this thread's interpreter.
            TExifTool::forgetCachedMetadata(path);
            tool.readMetadata(path);
            // Keeps the lambda from returning, so tool is not destroyed and its interpreter is
            // still alive when the process ends.
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }).detach();
    }
    QElapsedTimer timer;
    timer.start();
    // Looks every 10 milliseconds and gives up after 50 seconds. The count printed is then below
    // 3, which makes the calling test fail instead of hang.
    while (read.load() < 3 && timer.elapsed() < 50000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("read %d\n", read.load());
    // Output to a pipe is buffered, so the count is pushed out now and reaches the parent even if
    // the exit that follows goes wrong.
    std::fflush(stdout);
    return 0;
}

// A TIFF's EXIF directory may not hold the size, channel order and interoperability tags of a
// camera JPEG: the reference validator finds none of them in the copy.
void tst_TExifTool::tiffOutputTakesOnlyTiffTags() {
    const QString target = writeImage(m_dir.path(), "described.tif");
    QVERIFY(!target.isEmpty());
    QVERIFY(
        m_copier.copyMetadata(TestFixtures::path(kCanonJpeg), target, QColorSpace(QColorSpace::AdobeRgb)));
    QProcess validate;
    // The -- ends the options, so the path after it is taken as a file name. With -a, repeated
    // warnings are listed too and not just the first.
    validate.start("exiftool", {"-validate", "-warning", "-a", "--", target});
    QVERIFY(validate.waitForFinished(30000));
    const QString report = QString::fromUtf8(validate.readAllStandardOutput());
    // The word Validate has to be in the report, because an empty one would also contain no
    // complaint.
    QVERIFY2(report.contains("Validate") && !report.contains("not allowed in TIFF"), qPrintable(report));
    // The width must be that of the 64 x 48 image written here and not the one copied from the
    // camera JPEG.
    QCOMPARE(ExifToolReference::groupedMetadata(target).value("IFD0:ImageWidth").toInt(), 64);
}

int main(int argc, char *argv[]) {
    // Checked before Qt Test sees the arguments, as qExec does not know this option and would
    // refuse it.
    if (argc == 3 && qstrcmp(argv[1], "--exit-with-live-interpreters") == 0) {
        QCoreApplication app(argc, argv);
        return exitWithLiveInterpreters(QString::fromLocal8Bit(argv[2]));
    }
    // Created before the test object, whose members already include a TExifTool, so that the
    // application object exists when that one is constructed and outlives it.
    QCoreApplication app(argc, argv);
    tst_TExifTool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_texiftool.moc"
