/*
 * Compares the pixmap QImageViewWorker emits with one built step by step from Qt's own calls,
 * pixel for pixel. The data rows vary depth, alpha, crop, source colour space and fit size; the
 * test feeds a row to generatePixmap() and catches the result with a signal spy. The sample image
 * holds every 16-bit value, so an error at a single level has a pixel that can show it. A null
 * image is tested apart and must still produce one signal.
 */
#include "qimageviewworker.h"

#include <cvutils.h>
#include <imagedata.h>
#include <logcapture.h>
#include <macutils.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/core.hpp>

// QTest stores data columns as meta types, and the rows below carry whole matrices.
Q_DECLARE_METATYPE(cv::Mat)

namespace {

constexpr int kSide = 256; // 256 x 256 samples: every 16-bit value once

// Every 16-bit value once per channel, in a different order in each.
cv::Mat everyValue(int channels) {
    cv::Mat m(kSide, kSide, CV_16UC(channels));
    for (int y = 0; y < kSide; ++y) {
        auto *row = m.ptr<uint16_t>(y);
        for (int x = 0; x < kSide; ++x) {
            // Runs from 0 to 65535. Channel 0 takes i, channel 1 counts down, and channel 2
            // multiplies by an odd number modulo 65536, which visits each value once: i = 2 gives
            // 2, 65533 and 81006 - 65536 = 15470. The largest product, 65535 * 40503, still fits
            // in 32 bits.
            const uint32_t i = uint32_t(y * kSide + x);
            for (int c = 0; c < channels; ++c)
                row[x * channels + c] = uint16_t(c == 0 ? i : c == 1 ? 65535 - i : i * 40503u);
        }
    }
    return m;
}

cv::Mat eightBit(const cv::Mat &m) {
    return ImageData::convertedDepth(m, CV_8U);
}

cv::Mat opaqueAlpha() {
    return cv::Mat(kSide, kSide, CV_16UC1, cv::Scalar(65535));
}

// The straightforward road: the image as a 16-bit RGBA QImage (other depths widened), Qt's
// scaling, Qt's colour conversion into the monitor's space, Qt's own conversion into a pixmap.
QImage straightforwardPicture(const ImageData &image, const QColorSpace &colorspace, QSize fitSize) {
    QImage picture =
        CvUtils::matToQImage(ImageData::convertedDepth(image.fullMat(true), CV_16U), QImage::Format_RGBA64);
    // A fit size with a zero side means no scaling. With 100 x 60 the square 256 x 256 picture
    // becomes 60 x 60.
    if (fitSize.width() > 0 && fitSize.height() > 0)
        picture = picture.scaled(fitSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // This labels the pixels without changing them; an invalid colour space falls back to the
    // image's own.
    picture.setColorSpace(colorspace.isValid() ? colorspace : image.colorSpace());
    const QColorSpace target = QImageViewWorker::targetColorSpace(MacUtils::getMonitorColorSpace());
    if (picture.colorSpace() != target) {
        const QImage converted = picture.convertedToColorSpace(target);
        // If Qt cannot convert, the unconverted picture stays as the reference.
        if (!converted.isNull())
            picture = converted;
    }
    // The detour through a pixmap gives the reference the format a pixmap has, which
    // firstDifference() compares before the pixels.
    return QPixmap::fromImage(picture).toImage();
}

// An empty result means equal. Format and size come first, since pixel() needs coordinates inside
// both images; it returns 8 bits per channel, so that is the precision of the comparison.
QString firstDifference(const QImage &a, const QImage &b) {
    if (a.format() != b.format() || a.size() != b.size())
        return QStringLiteral("format %1 vs %2, size %3x%4 vs %5x%6")
            .arg(a.format())
            .arg(b.format())
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}

} // namespace

class tst_QImageViewWorker : public QObject {
    Q_OBJECT
private slots:
    void pictureMatchesTheStraightforwardRoad_data();
    void pictureMatchesTheStraightforwardRoad();
    void nullImageGivesANullPixmap();
};

void tst_QImageViewWorker::pictureMatchesTheStraightforwardRoad_data() {
    QTest::addColumn<cv::Mat>("colour");
    QTest::addColumn<cv::Mat>("alpha");
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QColorSpace>("colorspace");
    QTest::addColumn<QSize>("fitSize");
    const QColorSpace srgb(QColorSpace::SRgb);
    const QSize none(0, 0);
    const cv::Mat translucent = everyValue(1);
    QTest::newRow("16-bit rgb") << everyValue(3) << cv::Mat() << QRect() << srgb << none;
    QTest::newRow("16-bit grey") << everyValue(1) << cv::Mat() << QRect() << srgb << none;
    QTest::newRow("16-bit, opaque alpha") << everyValue(3) << opaqueAlpha() << QRect() << srgb << none;
    QTest::newRow("16-bit, translucent alpha") << everyValue(3) << translucent << QRect() << srgb << none;
    QTest::newRow("16-bit, cropped") << everyValue(3) << cv::Mat() << QRect(17, 5, 100, 201) << srgb << none;
    QTest::newRow("display p3 source")
        << everyValue(3) << cv::Mat() << QRect() << QColorSpace(QColorSpace::DisplayP3) << none;
    QTest::newRow("adobe rgb grey source")
        << everyValue(1) << cv::Mat() << QRect() << QColorSpace(QColorSpace::AdobeRgb) << none;
    QTest::newRow("no colour space") << everyValue(3) << cv::Mat() << QRect() << QColorSpace() << none;
    // Eight-bit images show as their 16-bit widening would.
    QTest::newRow("8-bit rgb") << eightBit(everyValue(3)) << cv::Mat() << QRect() << srgb << none;
    QTest::newRow("8-bit, translucent alpha")
        << eightBit(everyValue(3)) << eightBit(translucent) << QRect() << srgb << none;
    QTest::newRow("fit-scaled") << everyValue(3) << cv::Mat() << QRect() << srgb << QSize(100, 60);
    QTest::newRow("fit-scaled, translucent")
        << everyValue(3) << translucent << QRect() << srgb << QSize(100, 60);
}

void tst_QImageViewWorker::pictureMatchesTheStraightforwardRoad() {
    QFETCH(cv::Mat, colour);
    QFETCH(cv::Mat, alpha);
    QFETCH(QRect, crop);
    QFETCH(QColorSpace, colorspace);
    QFETCH(QSize, fitSize);
    auto image = std::make_shared<ImageData>(colour, alpha);
    // A default QRect is invalid, so rows without a crop keep the full image.
    if (crop.isValid())
        image->crop(cv::Rect(crop.x(), crop.y(), crop.width(), crop.height()));

    QImageViewWorker worker;
    QSignalSpy generated(&worker, &QImageViewWorker::pixmapGenerated);
    const LogCapture log;
    worker.generatePixmap(image, colorspace, fitSize);
    // No event loop runs in between, so the worker must emit before generatePixmap() returns.
    QCOMPARE(generated.count(), 1);
    // If the conversion failed on both sides, two unconverted pictures could still match.
    QVERIFY(!log.contains(QStringLiteral("Failed to convert")));
    const QImage shown = generated.at(0).at(0).value<QPixmap>().toImage();
    const QImage expected = straightforwardPicture(*image, colorspace, fitSize);
    // Two null images would count as equal below.
    QVERIFY(!expected.isNull());
    const QString difference = firstDifference(shown, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_QImageViewWorker::nullImageGivesANullPixmap() {
    QImageViewWorker worker;
    QSignalSpy generated(&worker, &QImageViewWorker::pixmapGenerated);
    worker.generatePixmap(nullptr, QColorSpace(QColorSpace::SRgb));
    QCOMPARE(generated.count(), 1);
    QVERIFY(generated.at(0).at(0).value<QPixmap>().isNull());
}

// QPixmap needs a QGuiApplication, which this macro creates.
QTEST_MAIN(tst_QImageViewWorker)
#include "tst_qimageviewworker.moc"
