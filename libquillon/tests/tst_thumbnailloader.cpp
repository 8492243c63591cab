/*
 * Tests thumbnails at two levels: ThumbnailLoader::load(), which returns an upright picture within
 * a maximum side or a null image, and the TThumbnail item, which loads in the background and
 * reports through its status. Turned pictures are checked against an upright one by counting
 * pixels that differ clearly, since resampling and JPEG coding rule out exact equality. The turned
 * raw files are made with the exiftool command, which must be on the PATH.
 */
#include "thumbnailloader.h"
#include "tthumbnail.h"

#include "testfixtures.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// Pixels whose grey level differs by more than a quarter of the range: a picture turned the
/// wrong way differs in most of them, resampling in few.
int differingPixels(const QImage &a, const QImage &b) {
    // Both images are walked with the first one's coordinates, so callers compare the sizes
    // beforehand.
    const QImage greyA = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage greyB = b.convertToFormat(QImage::Format_Grayscale8);
    // Grey levels 200 and 130 differ by 70 and count; a difference of exactly 64 does not.
    int differing = 0;
    for (int y = 0; y < greyA.height(); ++y)
        for (int x = 0; x < greyA.width(); ++x)
            differing += std::abs(qGray(greyA.pixel(x, y)) - qGray(greyB.pixel(x, y))) > 64;
    return differing;
}

} // namespace

class tst_ThumbnailLoader : public QObject {
    Q_OBJECT
private slots:
    void load_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("portrait"); // upright shape of the picture
        QTest::newRow("raw CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << false;
        QTest::newRow("raw NEF") << "raw/RAW_NIKON_D1.NEF" << false;
        QTest::newRow("raw KDC") << "raw/Kodak_DC50_DC0008L.KDC" << false;
        QTest::newRow("linear DNG") << "raw/canon_eos_6d_lossy_linear.dng" << false;
        QTest::newRow("8-bit TIFF") << "images/Sony_FD92_DSC03925_camera.tif" << false;
        QTest::newRow("16-bit TIFF") << "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff" << false;
        // The expected shape is that of the upright picture, so a loader that ignored the
        // orientation tag would return landscape and fail.
        QTest::newRow("JPEG turned upright")
            << "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg" << true;
        QTest::newRow("large JPEG") << "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg" << true;
    }

    void load() {
        QFETCH(QString, fixture);
        QFETCH(bool, portrait);
        const QImage image = ThumbnailLoader::load(TestFixtures::path(fixture), 200);
        QVERIFY(!image.isNull());
        QVERIFY(std::max(image.width(), image.height()) <= 200);
        // The lower limit catches a loader that returns a tiny embedded preview where a larger
        // picture was asked for.
        QVERIFY(std::max(image.width(), image.height()) >= 100);
        QCOMPARE(image.height() > image.width(), portrait);
        // Not a blank picture: the pixels differ.
        QVERIFY(image.pixel(image.width() / 4, image.height() / 4) !=
                    image.pixel(image.width() / 2, image.height() / 2) ||
                image.pixel(0, 0) != image.pixel(image.width() - 1, image.height() - 1));
    }

    void orientationsAllShowTheSameUprightPicture() {
        const QImage reference =
            ThumbnailLoader::load(TestFixtures::path("images/orientation/f1-exif.jpg"), 64)
                .convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!reference.isNull());
        // The file with orientation 1 is the reference; the other seven cover the remaining turns
        // and mirrorings.
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const QImage image =
                ThumbnailLoader::load(
                    TestFixtures::path(QStringLiteral("images/orientation/f%1-exif.jpg").arg(orientation)),
                    64)
                    .convertToFormat(QImage::Format_Grayscale8);
            QCOMPARE(image.size(), reference.size());
            // Fewer than one pixel in twenty may differ: for a 64 x 48 picture the limit is 3072 /
            // 20 = 153.
            QVERIFY2(differingPixels(image, reference) < image.width() * image.height() / 20,
                     qPrintable(QString::number(orientation)));
        }
    }

    void turnedRawShowsTheUprightPicture_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("turn"); // clockwise degrees from the stored picture to the upright one
        QTest::addColumn<int>("maxSide");
        // Small sizes take the embedded preview, large ones a development of the raw data.
        QTest::newRow("preview, 6") << 6 << 90 << 128;
        // Orientation 8 needs three quarter turns clockwise, which is one to the left.
        QTest::newRow("preview, 8") << 8 << 270 << 128;
        // A limit of 4096 is larger than this picture, which forces the full development.
        QTest::newRow("developed, 6") << 6 << 90 << 4096;
        QTest::newRow("developed, 8") << 8 << 270 << 4096;
    }

    void turnedRawShowsTheUprightPicture() {
        QFETCH(int, orientation);
        QFETCH(int, turn);
        QFETCH(int, maxSide);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString stored = TestFixtures::copy("raw/canon_eos_6d_lossy_linear.dng", dir.path());
        QVERIFY(!stored.isEmpty());
        // The second copy gets the new tag while the first stays as it was, so both hold the same
        // pixels.
        const QString turned =
            TestFixtures::copy("raw/canon_eos_6d_lossy_linear.dng", dir.path(), "turned.dng");
        QVERIFY(!turned.isEmpty());
        QProcess exiftool;
        // With -n the orientation is written as a plain number, and -overwrite_original leaves no
        // backup file behind.
        exiftool.start("exiftool", {"-q", "-n", QStringLiteral("-IFD0:Orientation=%1").arg(orientation),
                                    "-overwrite_original", turned});
        QVERIFY(exiftool.waitForFinished(30000));
        QCOMPARE(exiftool.exitCode(), 0);

        // Here the picture is scaled first and turned afterwards, while the loader may do it the
        // other way round; hence the tolerance below.
        const QImage expected = ThumbnailLoader::load(stored, maxSide).transformed(QTransform().rotate(turn));
        const QImage image = ThumbnailLoader::load(turned, maxSide);
        QVERIFY(!expected.isNull());
        QCOMPARE(image.size(), expected.size());
        QVERIFY(differingPixels(image, expected) < image.width() * image.height() / 20);
    }

    void rawWithoutPixelsShowsItsPreview() {
        // The raw data is gone but the embedded preview is there.
        QVERIFY(!ThumbnailLoader::load(TestFixtures::path("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf"), 64)
                     .isNull());
    }

    void unreadableFilesGiveNothing_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an image") << QByteArray("II*\0 this is text, not a picture");
    }

    void unreadableFilesGiveNothing() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("picture.tif");
        // The empty row writes nothing, so load() gets a path that does not exist.
        if (!content.isEmpty()) {
            // The file object lives in this block so that it is closed before load() reads the
            // path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(content) == content.size());
        }
        QVERIFY(ThumbnailLoader::load(path, 200).isNull());
    }

    void itemLoadsOffTheGuiThread() {
        TThumbnail item;
        QSignalSpy status(&item, &TThumbnail::statusChanged);
        // The item accepts a file URL here and a plain path further down.
        item.setSource(QUrl::fromLocalFile(TestFixtures::path("raw/RAW_NIKON_D1.NEF")).toString());
        // The call returns before the picture exists; it arrives later.
        QCOMPARE(item.status(), TThumbnail::Loading);
        // QTRY_COMPARE keeps the event loop running while it polls, so the background result can
        // be delivered.
        QTRY_COMPARE(item.status(), TThumbnail::Ready);
        QVERIFY(item.imageSize().width() > 0);

        item.setSource("/nonexistent/picture.tif");
        // The old picture's size is gone at once, before the new load has failed.
        QVERIFY(item.imageSize().isEmpty());
        QTRY_COMPARE(item.status(), TThumbnail::Error);
        item.setSource(QString());
        // An empty source resets the item directly, with no load to wait for.
        QCOMPARE(item.status(), TThumbnail::Null);
    }
};

QTEST_MAIN(tst_ThumbnailLoader)
#include "tst_thumbnailloader.moc"
