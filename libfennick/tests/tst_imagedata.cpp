/*
 * Checks ImageData, which keeps colour and alpha in separate matrices, on small images whose
 * expected pixels can be worked out by hand. Qt Test runs the private slots one after another, and
 * a slot ending in _data first fills the rows that its partner reads with QFETCH. The tests share
 * no image, so they do not depend on each other's order. Log lines count as results too: a test
 * either announces a line with ignoreMessage before the call that logs it, or collects lines with
 * LogCapture. An ImageData made from cv::Mat objects shares their pixels, and some tests rely on
 * that to look at the result through the original matrix.
 */
#include "imagedata.h"

#include <logcapture.h>

#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// 2 x 3 colour image whose red channel numbers the pixels 1..6 row by row (green = 10 x red,
// blue = 100 x red), with an alpha plane 11..16, so every geometric change can be traced.
ImageData makeNumbered() {
    // Sixteen bits are needed because blue reaches 600 at the last pixel.
    cv::Mat colour(2, 3, CV_16UC3);
    cv::Mat alpha(2, 3, CV_16UC1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Row 1, column 2 gives 1 * 3 + 2 + 1 = 6. Counting from 1 keeps the first pixel
            // distinct from zeroed memory.
            const int n = y * 3 + x + 1;
            colour.at<cv::Vec3w>(y, x) = cv::Vec3w(n, 10 * n, 100 * n);
            alpha.at<quint16>(y, x) = 10 + n;
        }
    }
    // The locals end here, but cv::Mat counts references, so the pixels live on in the returned
    // object.
    return ImageData(colour, alpha);
}

// Flattens the first channel row by row. The matrix must be CV_16UC3, since at<> reads with the
// type it is told. Going through at<> also makes this right for cropped views, whose rows are not
// adjacent in memory.
QList<int> redValues(const cv::Mat &m) {
    QList<int> values;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            values.append(m.at<cv::Vec3w>(y, x)[0]);
    return values;
}

// The counterpart of redValues for a CV_16UC1 alpha plane. The two lists have the same order, so
// they can be compared pixel by pixel.
QList<int> alphaValues(const cv::Mat &m) {
    QList<int> values;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            values.append(m.at<quint16>(y, x));
    return values;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test must be declared under private
// slots. A data function is matched by name alone: the test's name followed by _data.
class tst_ImageData : public QObject {
    Q_OBJECT
private slots:
    void defaultConstructed();
    void fourChannelColourIsSplit();
    void reserveAndReadFinished();
    void rotate_data();
    void rotate();
    void rotateTurnsCropWithPixels_data();
    void rotateTurnsCropWithPixels();
    void cropViews();
    void cropRefusesRectangleOutside_data();
    void cropRefusesRectangleOutside();
    void cropApplyIsFaked();
    void alphaWithoutAlphaIsOpaque_data();
    void alphaWithoutAlphaIsOpaque();
    void fullMat();
    void roiOutOfBounds();
    void conversionFactor_data();
    void conversionFactor();
    void convert_data();
    void convert();
    void convertToSameTypeIsIgnored();
    void convertToColorSpace();
    void convertToColorSpaceRefusesBadInput();
    void imwrite();
    void metaType();
};

void tst_ImageData::defaultConstructed() {
    ImageData img;
    QVERIFY(img.empty());
    QCOMPARE(img.width(), 0);
    QCOMPARE(img.height(), 0);
    // An empty cv::Mat reports one channel, so a channel count cannot be used to detect an empty
    // image.
    QCOMPARE(img.channels(), 1);
    QVERIFY(!img.hasAlpha());
    QCOMPARE(img.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QCOMPARE(img.roi(), QRect(0, 0, 0, 0));
    // Operations on an empty image give empty results instead of throwing.
    img.cvtColor(cv::COLOR_RGB2BGR);
    QVERIFY(img.mat().empty());
    QVERIFY(img.fullMat(true).empty());
    QVERIFY(img.alphaMat().empty());
}

// Four-channel colour with an empty alpha matrix is taken apart: the first three channels stay as
// colour and the fourth becomes the alpha plane. channels() counts both, 3 + 1 = 4.
void tst_ImageData::fourChannelColourIsSplit() {
    cv::Mat rgba(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    ImageData img(rgba, cv::Mat());
    QVERIFY(img.hasAlpha());
    QCOMPARE(img.mat().type(), CV_8UC3);
    QCOMPARE(img.mat().at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
    QCOMPARE(int(img.alphaMat().at<uchar>(1, 1)), 4);
    QCOMPARE(img.channels(), 4);
}

void tst_ImageData::reserveAndReadFinished() {
    ImageData img;
    // Width comes before height here, the reverse of cv::Mat's rows and columns.
    img.reserve(40, 30, CV_16UC4);
    QCOMPARE(img.roi(), QRect(0, 0, 40, 30));
    // Decode straight into the buffer: every pixel (1, 2, 3, 4).
    auto *p = reinterpret_cast<quint16 *>(img.ptr());
    // Each step moves four 16-bit values, one whole pixel, and runs over row ends without a gap.
    // That works only while the buffer has no padding between its rows.
    for (int i = 0; i < 40 * 30; ++i, p += 4) {
        p[0] = 1;
        p[1] = 2;
        p[2] = 3;
        p[3] = 4;
    }
    // Has to follow the last write: after it the interleaved buffer is a three-channel colour
    // matrix with an alpha plane of its own, and p should no longer be used.
    img.readFinished();
    QCOMPARE(img.mat().type(), CV_16UC3);
    QCOMPARE(img.mat().cols, 40);
    QCOMPARE(img.mat().rows, 30);
    QCOMPARE(img.alphaMat().type(), CV_16UC1);
    QCOMPARE(img.alphaMat().size(), cv::Size(40, 30));
    // Row 29, column 39 is the last pixel, so the split is seen to reach the end of the buffer.
    QCOMPARE(img.mat().at<cv::Vec3w>(29, 39), cv::Vec3w(1, 2, 3));
    QCOMPARE(int(img.alphaMat().at<quint16>(29, 39)), 4);
    QCOMPARE(img.channels(), 4);
    QCOMPARE(img.roi(), QRect(0, 0, 40, 30));
}

// The orientation numbers are those of the EXIF tag. Values 2 to 4 keep the 3 x 2 shape, while 5
// to 8 swap width and height.
void tst_ImageData::rotate_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("info");      // empty: no info line
    QTest::addColumn<QString>("warning");   // empty: no warning
    QTest::addColumn<QSize>("size");        // columns x rows afterwards
    QTest::addColumn<QList<int>>("pixels"); // red values row by row; fixture 1 2 3 / 4 5 6
    QTest::newRow("2 mirror") << 2 << "Orientation: Flipping horizontally" << QString() << QSize(3, 2)
                              << QList<int>{3, 2, 1, 6, 5, 4};
    QTest::newRow("3 half turn") << 3 << "Orientation: Rotating 180 degrees" << QString() << QSize(3, 2)
                                 << QList<int>{6, 5, 4, 3, 2, 1};
    QTest::newRow("4 flip") << 4 << "Orientation: Flipping vertically" << QString() << QSize(3, 2)
                            << QList<int>{4, 5, 6, 1, 2, 3};
    // Columns become rows: 1 4 / 2 5 / 3 6.
    QTest::newRow("5 transpose") << 5 << "Orientation: Transposing" << QString() << QSize(2, 3)
                                 << QList<int>{1, 4, 2, 5, 3, 6};
    // The left column read upwards becomes the top row, 4 1. The plain quarter turns, 6 and 8, are
    // expected to log nothing.
    QTest::newRow("6 clockwise") << 6 << QString() << QString() << QSize(2, 3)
                                 << QList<int>{4, 1, 5, 2, 6, 3};
    // Flipping gives 3 2 1 / 6 5 4; turning that clockwise reads its left column upwards into the
    // top row, giving 6 3 / 5 2 / 4 1.
    QTest::newRow("7 transverse") << 7
                                  << "Orientation: Flipping horizontally, then rotating 90 degrees clockwise"
                                  << QString() << QSize(2, 3) << QList<int>{6, 3, 5, 2, 4, 1};
    QTest::newRow("8 counter-clockwise")
        << 8 << QString() << QString() << QSize(2, 3) << QList<int>{3, 6, 2, 5, 1, 4};
    // EXIF uses 1 for an upright image, yet rotate answers it with a warning and leaves the pixels
    // alone, so a caller that wants a quiet log must skip the call.
    QTest::newRow("1 invalid") << 1 << QString() << "Orientation: Invalid value 1" << QSize(3, 2)
                               << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("9 invalid") << 9 << QString() << "Orientation: Invalid value 9" << QSize(3, 2)
                               << QList<int>{1, 2, 3, 4, 5, 6};
}

void tst_ImageData::rotateTurnsCropWithPixels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("crop");
    // A crop off the origin once threw for some sizes and showed the wrong pixels for others.
    QTest::newRow("6x6 at (1, 0)") << QSize(6, 6) << QRect(1, 0, 2, 3);
    // After a quarter turn the image is only 4 columns wide, so a crop left at x = 4 would lie
    // wholly outside it. Turned clockwise, the right place is (1, 4) with size 2 x 3.
    QTest::newRow("7x4 at (4, 1)") << QSize(7, 4) << QRect(4, 1, 3, 2);
    // The same trap in the other direction: a quarter turn leaves 5 rows, so y = 5 would be past
    // the bottom.
    QTest::newRow("5x8 at (0, 5)") << QSize(5, 8) << QRect(0, 5, 5, 3);
}

// Reaches the same picture by two routes, cutting out the crop and then turning it, or setting the
// crop and turning the whole image, and requires equal size, colour and alpha.
void tst_ImageData::rotateTurnsCropWithPixels() {
    QFETCH(QSize, size);
    QFETCH(QRect, crop);
    cv::Mat colour(size.height(), size.width(), CV_16UC3);
    cv::Mat alpha(size.height(), size.width(), CV_16UC1);
    for (int y = 0; y < colour.rows; ++y) {
        for (int x = 0; x < colour.cols; ++x) {
            // Every pixel gets its own number, so a crop shifted by even one row or column gives a
            // different list. Alpha uses the range above 1000, which keeps the planes
            // distinguishable.
            const int n = y * colour.cols + x + 1;
            colour.at<cv::Vec3w>(y, x) = cv::Vec3w(n, 0, 0);
            alpha.at<quint16>(y, x) = 1000 + n;
        }
    }
    const cv::Rect rect(crop.x(), crop.y(), crop.width(), crop.height());
    for (int orientation = 2; orientation <= 8; ++orientation) {
        // Turning the cropped image must show what turning the crop alone shows.
        ImageData alone(colour(rect).clone(), alpha(rect).clone());
        // The clones matter because cv::Mat copies share pixels: a turn done in place would
        // otherwise alter the source for the next orientation.
        ImageData cropped(colour.clone(), alpha.clone());
        cropped.crop(rect, false);
        LogCapture log;
        alone.rotate(orientation);
        cropped.rotate(orientation);
        // Size is compared first because the flat lists carry no shape: a 2 x 3 and a 3 x 2 image
        // could hold the same sequence.
        QCOMPARE(cropped.size(), alone.size());
        QCOMPARE(redValues(cropped.mat()), redValues(alone.mat()));
        QCOMPARE(alphaValues(cropped.alphaMat()), alphaValues(alone.alphaMat()));
    }
}

void tst_ImageData::rotate() {
    QFETCH(int, orientation);
    QFETCH(QString, info);
    QFETCH(QString, warning);
    QFETCH(QSize, size);
    QFETCH(QList<int>, pixels);

    ImageData img = makeNumbered();
    // ignoreMessage can demand that a line appears but not that nothing else does. Capturing the
    // log lets the silent rows be checked too.
    LogCapture log;
    img.rotate(orientation);

    QList<QString> infos, warnings;
    for (const LogCapture::Line &line : log.lines()) {
        if (line.type == QtInfoMsg)
            infos.append(line.message);
        if (line.type == QtWarningMsg)
            warnings.append(line.message);
    }
    // Whole lists are compared, so a repeated or additional line fails the test. An empty string
    // in the row stands for an empty list, not for an empty message.
    QCOMPARE(infos, info.isEmpty() ? QList<QString>() : QList<QString>{info});
    QCOMPARE(warnings, warning.isEmpty() ? QList<QString>() : QList<QString>{warning});

    QCOMPARE(img.roi(), QRect(QPoint(0, 0), size));
    QCOMPARE(img.mat().cols, size.width());
    QCOMPARE(img.mat().rows, size.height());
    QCOMPARE(redValues(img.mat()), pixels);
    // Alpha follows the same steps: its values are the red values plus 10.
    QList<int> alpha;
    // For orientation 6 the red values 4 1 5 2 6 3 require alpha 14 11 15 12 16 13.
    for (int v : pixels)
        alpha.append(v + 10);
    QCOMPARE(alphaValues(img.alphaMat()), alpha);
    // Green and blue stay with their pixel.
    const cv::Vec3w first = img.mat().at<cv::Vec3w>(0, 0);
    // QCOMPARE wants the same type on both sides, and a cv::Vec3w element is an unsigned short,
    // hence the cast.
    QCOMPARE(int(first[1]), 10 * pixels.first());
    QCOMPARE(int(first[2]), 100 * pixels.first());
}

void tst_ImageData::cropViews() {
    cv::Mat colour(300, 400, CV_16UC3, cv::Scalar(0, 0, 0));
    cv::Mat alpha(300, 400, CV_16UC1, cv::Scalar(0));
    // at<> takes row, then column, so this marks x = 100, y = 50, the corner of the crop set
    // below.
    colour.at<cv::Vec3w>(50, 100) = cv::Vec3w(7, 8, 9);
    // The crop corner (100, 50) plus the offset (10, 10) of the region asked for below gives
    // column 110, row 60.
    alpha.at<quint16>(60, 110) = 42;
    ImageData img(colour, alpha);

    // Must come before the call that logs. The test also fails if the announced line never
    // arrives.
    QTest::ignoreMessage(QtInfoMsg, "[ImageData] Faking crop by setting internal ROI");
    img.crop(cv::Rect(100, 50, 200, 100), false);
    QCOMPARE(img.width(), 200);
    QCOMPARE(img.height(), 100);
    QCOMPARE(img.size(), QSize(200, 100));
    const cv::Mat view = img.mat();
    QCOMPARE(view.size(), cv::Size(200, 100));
    QCOMPARE(view.at<cv::Vec3w>(0, 0), cv::Vec3w(7, 8, 9));
    QCOMPARE(view.data, colour.ptr(50, 100)); // a view, not a copy
    // Regions are relative to the crop, not to the full matrix.
    const cv::Mat alphaView = img.alphaMat(QRect(10, 10, 20, 20));
    QCOMPARE(alphaView.size(), cv::Size(20, 20));
    QCOMPARE(alphaView.data, alpha.ptr(60, 110));
    QCOMPARE(int(alphaView.at<quint16>(0, 0)), 42);
    // With a rectangle, roi returns a matrix view of that part of the crop; without one it returns
    // the crop rectangle itself.
    QCOMPARE(img.roi(QRect(0, 0, 5, 5)).data, colour.ptr(50, 100));

    // No crop: the sizes fall back to the colour matrix.
    QTest::ignoreMessage(QtInfoMsg, "[ImageData] Faking crop by setting internal ROI");
    img.crop(cv::Rect(0, 0, 0, 0));
    QCOMPARE(img.width(), 400);
    QCOMPARE(img.height(), 300);
    QCOMPARE(img.mat().size(), cv::Size(400, 300));
}

// Against the 400 x 300 image used by the test, the first two rows overshoot by 50 pixels: 350 +
// 100 = 450 and 250 + 100 = 350.
void tst_ImageData::cropRefusesRectangleOutside_data() {
    QTest::addColumn<QRect>("rect");
    QTest::newRow("past the right edge") << QRect(350, 0, 100, 100);
    QTest::newRow("past the bottom") << QRect(0, 250, 100, 100);
    QTest::newRow("negative origin") << QRect(-1, 0, 10, 10);
    // An empty rectangle clears the crop only at the origin, as cropViews does; placed anywhere
    // else it is refused.
    QTest::newRow("empty but placed") << QRect(10, 10, 0, 0);
}

void tst_ImageData::cropRefusesRectangleOutside() {
    QFETCH(QRect, rect);
    ImageData img(400, 300, CV_16UC3);
    QTest::ignoreMessage(QtWarningMsg, "ROI out of bounds");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ImageData\\] Crop rectangle does not fit"));
    img.crop(cv::Rect(rect.x(), rect.y(), rect.width(), rect.height()));
    // A refused rectangle is not clamped to fit: the region stays the whole image.
    QCOMPARE(img.roi(), QRect(0, 0, 400, 300));
    QCOMPARE(img.mat().size(), cv::Size(400, 300)); // the next view still works
}

void tst_ImageData::cropApplyIsFaked() {
    ImageData img(400, 300, CV_16UC3);
    QTest::ignoreMessage(QtCriticalMsg, "[ImageData] Applying crop to internal mat is not implemented");
    QTest::ignoreMessage(QtInfoMsg, "[ImageData] Faking crop by setting internal ROI");
    img.crop(cv::Rect(10, 20, 30, 40), true);
    QCOMPARE(img.roi(), QRect(10, 20, 30, 40));
}

// Opaque means the largest value for the integer depths but 1.0 for float, the same scale
// getConversionFactor uses.
void tst_ImageData::alphaWithoutAlphaIsOpaque_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<double>("opaque");
    QTest::newRow("8-bit") << CV_8U << 255.0;
    QTest::newRow("16-bit") << CV_16U << 65535.0;
    QTest::newRow("float") << CV_32F << 1.0;
}

void tst_ImageData::alphaWithoutAlphaIsOpaque() {
    QFETCH(int, depth);
    QFETCH(double, opaque);
    ImageData img(400, 300, CV_MAKETYPE(depth, 3));
    img.crop(cv::Rect(10, 10, 100, 50));
    // A null rectangle asks for the whole current view, which here is the crop.
    const cv::Mat alpha = img.alphaMat(QRect());
    QCOMPARE(alpha.type(), CV_MAKETYPE(depth, 1));
    QCOMPARE(alpha.size(), cv::Size(100, 50)); // the cropped view's size
    double lo = 0, hi = 0;
    cv::minMaxLoc(alpha, &lo, &hi);
    // With minimum and maximum both equal to the opaque value, no element can differ from it.
    QCOMPARE(lo, opaque);
    QCOMPARE(hi, opaque);
    QCOMPARE(img.alphaMat(QRect(0, 0, 20, 10)).size(), cv::Size(20, 10));
}

void tst_ImageData::fullMat() {
    ImageData plain(4, 3, CV_16UC3);
    // mat() returns a header over the image's own pixels, so writing through the temporary changes
    // the image.
    plain.mat().setTo(cv::Scalar(1, 2, 3));
    const cv::Mat withAlpha = plain.fullMat(true);
    QCOMPARE(withAlpha.type(), CV_16UC4);
    QCOMPARE(withAlpha.at<cv::Vec4w>(2, 3), cv::Vec4w(1, 2, 3, 65535));
    const cv::Mat copy = plain.fullMat(false);
    QCOMPARE(copy.type(), CV_16UC3);
    QVERIFY(copy.data != plain.mat().data); // a deep copy

    ImageData numbered = makeNumbered();
    // The flag only decides whether a missing alpha is made up. Alpha that exists is merged even
    // when it is false, so the last pixel, number 6, comes out as 6, 60, 600 and 16.
    const cv::Mat merged = numbered.fullMat(false);
    QCOMPARE(merged.type(), CV_16UC4);
    QCOMPARE(merged.at<cv::Vec4w>(1, 2), cv::Vec4w(6, 60, 600, 16));
}

// The crop itself just fits, 3995 + 5 = 4000, but a region 10 wide measured from its corner would
// end at 4005.
void tst_ImageData::roiOutOfBounds() {
    ImageData img(4000, 10, CV_16UC3);
    img.crop(cv::Rect(3995, 0, 5, 10));
    QTest::ignoreMessage(QtWarningMsg, "ROI out of bounds");
    QTest::ignoreMessage(QtCriticalMsg, "Invalid ROI passed to ImageData. Returning whole image instead.");
    QTest::ignoreMessage(QtCriticalMsg, "Expected bounds (4000x10) but received rect(3995, 0, 10, 10)");
    QTest::ignoreMessage(QtCriticalMsg, "Input ROI: QRect(0,0 10x10)");
    QTest::ignoreMessage(QtCriticalMsg, "Current ROI: 3995 0 5 10");
    // The fallback is the full matrix and ignores the crop as well: 4000 columns come back, not 5.
    // A caller must not assume that the result has the size it asked for.
    const cv::Mat whole = img.roi(QRect(0, 0, 10, 10));
    QCOMPARE(whole.size(), cv::Size(4000, 10));
}

// The factor is the value that stands for full intensity in a depth: the type's maximum for the
// 8-bit and 16-bit integers, 1 for floating point. Depths without a factor of their own also give
// 1, but with a warning.
void tst_ImageData::conversionFactor_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<float>("factor");
    QTest::addColumn<bool>("warns");
    QTest::newRow("8U") << CV_8U << 255.0f << false;
    QTest::newRow("8S") << CV_8S << 127.0f << false;
    QTest::newRow("16U") << CV_16U << 65535.0f << false;
    QTest::newRow("16S") << CV_16S << 32767.0f << false;
    QTest::newRow("32S") << CV_32S << 1.0f << true;
    QTest::newRow("32F") << CV_32F << 1.0f << false;
    QTest::newRow("64F") << CV_64F << 1.0f << false;
    QTest::newRow("16F") << CV_16F << 1.0f << false;
    // A full type carries its channel count in the higher bits and so matches no depth. Callers
    // holding a type must reduce it with CV_MAT_DEPTH first.
    QTest::newRow("channel bits set") << CV_16UC3 << 1.0f << true;
}

void tst_ImageData::conversionFactor() {
    QFETCH(int, depth);
    QFETCH(float, factor);
    QFETCH(bool, warns);
    // Announced only for the rows that warn, because an expected line that never comes is itself a
    // failure.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Invalid conversion depth given: %1").arg(depth)));
    QCOMPARE(ImageData::getConversionFactor(depth), factor);
}

void tst_ImageData::convert_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<double>>("expected"); // for the inputs 65535, 32768, 0
    // The middle input gives 32768 * 255 / 65535 = 127.502, which rounds to 128.
    QTest::newRow("to 8-bit") << int(CV_8U) << QList<double>{255, 128, 0};
    // A type with channel bits still converts by its depth (it once gave a black image).
    QTest::newRow("to 8-bit, type given") << int(CV_8UC3) << QList<double>{255, 128, 0};
    QTest::newRow("to float") << int(CV_32F) << QList<double>{1.0, 32768.0 / 65535.0, 0};
    // 32768 * 32767 / 65535 = 16383.75, which rounds to 16384.
    QTest::newRow("to signed 16-bit") << int(CV_16S) << QList<double>{32767, 16384, 0};
}

void tst_ImageData::convert() {
    QFETCH(int, depth);
    QFETCH(QList<double>, expected);
    cv::Mat colour(1, 3, CV_16UC3);
    colour.at<cv::Vec3w>(0, 0) = cv::Vec3w(65535, 65535, 65535);
    colour.at<cv::Vec3w>(0, 1) = cv::Vec3w(32768, 32768, 32768);
    colour.at<cv::Vec3w>(0, 2) = cv::Vec3w(0, 0, 0);
    cv::Mat alpha(1, 3, CV_16UC1);
    alpha.at<quint16>(0, 0) = 65535;
    alpha.at<quint16>(0, 1) = 32768;
    alpha.at<quint16>(0, 2) = 0;
    ImageData img(colour, alpha);
    img.convert(depth);

    const cv::Mat out = img.mat();
    // One row passes a full type, so the expectation is reduced to its depth as well.
    QCOMPARE(out.depth(), CV_MAT_DEPTH(depth));
    QCOMPARE(out.channels(), 3);
    QCOMPARE(img.alphaMat().depth(), CV_MAT_DEPTH(depth));
    cv::Mat outD, alphaD;
    // No scale is passed, so the values stay as they are; as doubles, all output depths can go
    // through one comparison. For the integer rows the tolerance amounts to equality.
    out.convertTo(outD, CV_64FC3);
    img.alphaMat().convertTo(alphaD, CV_64FC1);
    constexpr double kFloatTolerance = 1e-6; // float scale factor 1/65535
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c)
            QVERIFY2(qAbs(outD.at<cv::Vec3d>(0, x)[c] - expected[x]) <= kFloatTolerance,
                     qPrintable(QStringLiteral("pixel %1: %2").arg(x).arg(outD.at<cv::Vec3d>(0, x)[c])));
        QVERIFY(qAbs(alphaD.at<double>(0, x) - expected[x]) <= kFloatTolerance);
    }
}

void tst_ImageData::convertToSameTypeIsIgnored() {
    ImageData img(2, 2, CV_16UC3);
    img.mat().setTo(cv::Scalar(500, 500, 500));
    QTest::ignoreMessage(QtWarningMsg, "Ignoring attempt to convert mat to same type");
    // A bare depth is enough to count as the same type: the pixels must come through unscaled.
    img.convert(CV_16U);
    QCOMPARE(img.mat().type(), CV_16UC3);
    QCOMPARE(img.mat().at<cv::Vec3w>(1, 1), cv::Vec3w(500, 500, 500));
}

void tst_ImageData::convertToColorSpace() {
    // Grey 0.5 and white in sRGB; linear sRGB of 0.5 is ((0.5 + 0.055) / 1.055)^2.4 = 0.21404.
    cv::Mat colour(8, 8, CV_16UC3, cv::Scalar(32768, 32768, 32768));
    // White is the fixed end of both transfer curves, so it must stay at exactly 65535 while the
    // grey drops.
    colour.at<cv::Vec3w>(7, 7) = cv::Vec3w(65535, 65535, 65535);
    cv::Mat alpha(8, 8, CV_16UC1, cv::Scalar(1234));
    ImageData img(colour, alpha);
    img.crop(cv::Rect(0, 0, 2, 2)); // the whole matrix is transformed all the same
    const QColorSpace linear(QColorSpace::SRgbLinear);
    img.convertToColorSpace(linear);
    QCOMPARE(img.colorSpace(), linear);

    constexpr double kLutTolerance = 0.002 * 65535; // Qt's transfer-function tables
    // About 14027, with a tolerance of about 131 either way; an unconverted grey of 32768 is far
    // outside that.
    const double expectedGrey = 0.21404 * 65535;
    // The first point lies inside the 2 x 2 crop and the second outside it, which shows that the
    // crop does not limit the conversion.
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(6, 6)}) {
        // Reads the matrix the test made, not img.mat(): the conversion works in place on the
        // shared pixels.
        const cv::Vec3w v = colour.at<cv::Vec3w>(p);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(qAbs(v[c] - expectedGrey) <= kLutTolerance, qPrintable(QString::number(v[c])));
    }
    QCOMPARE(colour.at<cv::Vec3w>(7, 7), cv::Vec3w(65535, 65535, 65535));
    QCOMPARE(int(alpha.at<quint16>(3, 3)), 1234);
}

void tst_ImageData::convertToColorSpaceRefusesBadInput() {
    ImageData img(2, 2, CV_16UC3);
    img.mat().setTo(cv::Scalar(100, 200, 300));
    QTest::ignoreMessage(QtCriticalMsg, "Invalid colorspace passed to convert");
    img.convertToColorSpace(QColorSpace());
    // Label and pixels must both stay as they were. If only one of them changed, the colours would
    // be misread from then on.
    QCOMPARE(img.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QCOMPARE(img.mat().at<cv::Vec3w>(0, 0), cv::Vec3w(100, 200, 300));

    ImageData eightBit(2, 2, CV_8UC3);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Colorspace conversion needs a three-channel 16-bit"));
    eightBit.convertToColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QCOMPARE(eightBit.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

void tst_ImageData::imwrite() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QTest::ignoreMessage(QtWarningMsg, "Ignoring attempt to write an empty mat");
    QVERIFY(!ImageData().imwrite(dir.filePath("empty.png")));

    ImageData img(6, 4, CV_16UC3);
    // The channels are in RGB order in memory, so the file has to be written with red and blue
    // exchanged for OpenCV's BGR convention.
    img.mat().setTo(cv::Scalar(65535, 0, 32768)); // red full, blue half
    img.crop(cv::Rect(1, 1, 4, 2));
    QVERIFY(img.imwrite(dir.filePath("debug.png")));
    // IMREAD_UNCHANGED keeps the file's depth and channels. The default mode would turn a 16-bit
    // file into 8-bit colour and hide a wrong type from the next check.
    const cv::Mat back = cv::imread(dir.filePath("debug.png").toStdString(), cv::IMREAD_UNCHANGED);
    QCOMPARE(back.type(), CV_8UC3);
    QCOMPARE(back.size(), cv::Size(4, 2));
    QCOMPARE(back.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 0, 255)); // imread gives BGR

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can't open image to write"));
    // The parent directory does not exist; the failure is reported by the return value and a
    // warning, not by an exception.
    QVERIFY(!img.imwrite(dir.filePath("missing/dir/debug.png")));
}

// The variant holds the shared pointer, so passing an image through it shares the one object and
// copies no pixels. Looking the type up by name works only with this exact spelling.
void tst_ImageData::metaType() {
    auto img = std::make_shared<ImageData>(3, 2, CV_8UC3);
    const QVariant v = QVariant::fromValue(img);
    QCOMPARE(v.value<std::shared_ptr<ImageData>>().get(), img.get());
    QVERIFY(QMetaType::fromName("std::shared_ptr<ImageData>").isValid());
}

// Creates a QCoreApplication without a GUI, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ImageData)
#include "tst_imagedata.moc"
