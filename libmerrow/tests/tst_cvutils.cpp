/*
 * Checks the image helpers on small matrices whose results can be worked out by hand: conversion
 * between cv::Mat and QImage, depth conversion, the test for grey noise, the resampling weights,
 * and resizing in one or several steps. Slots ending in _data supply the rows with which QtTest
 * runs the slot of the same name. Expected log messages are registered before the call that writes
 * them, and a registered message that does not arrive fails the test. Each slot builds its own
 * matrices, so no slot depends on another having run.
 */
#include "cvutils.h"

#include <logcapture.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {
// An absolute bound, because some expected weights are 0, where a relative one would leave no
// room.
constexpr float kWeightTolerance = 1e-5f; // float kernel arithmetic
} // namespace

class tst_CvUtils : public QObject {
    Q_OBJECT
private slots:
    void matToQImageMergesAlpha();
    void matToQImageWithoutAlpha();
    void matToQImageSharesPixels();
    void qimageToMat();
    void convert_data();
    void convert();
    void convertToSameType();
    void isLumaNoise_data();
    void isLumaNoise();
    void emptyInputs();

    void weights_data();
    void weights();
    void reductionWeights();
    void resizeSizes_data();
    void resizeSizes();
    void resizeValues();
    void upsampleSteps_data();
    void upsampleSteps();
    void smallUtilities();
    void imwriteOnlyBitmaps();
};

void tst_CvUtils::matToQImageMergesAlpha() {
    cv::Mat colour(50, 100, CV_32FC3, cv::Scalar(0.25f, 0.5f, 0.75f));
    // Half the colour matrix's size and constant, so that upscaling cannot change the value and
    // the corner pixel has a known alpha.
    cv::Mat alpha(25, 50, CV_32FC1, cv::Scalar(0.125f));
    QTest::ignoreMessage(QtWarningMsg,
                         "Alpha mat is different size, using generic upscaling to make it merge.");
    // The measured time differs from run to run, so it is matched by a pattern.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression("^\\[Benchmark\\] Time to convert mat to 4 channel: \".+\"$"));
    const QImage image = CvUtils::matToQImage(colour, alpha);
    QCOMPARE(alpha.size(), cv::Size(100, 50)); // resized in the caller's matrix
    QCOMPARE(image.format(), QImage::Format_RGBA32FPx4);
    QCOMPARE(image.size(), QSize(100, 50));
    // The last pixel of the last row, which a conversion stopping short would miss. At four floats
    // a pixel, column 99 starts at float 396.
    const auto *px = reinterpret_cast<const float *>(image.constScanLine(49)) + 4 * 99;
    QCOMPARE(px[0], 0.25f);
    QCOMPARE(px[1], 0.5f);
    QCOMPARE(px[2], 0.75f);
    QCOMPARE(px[3], 0.125f);
}

void tst_CvUtils::matToQImageWithoutAlpha() {
    cv::Mat colour(2, 3, CV_32FC3, cv::Scalar(0.1f, 0.2f, 0.3f));
    // Left empty, which asks for an opaque image.
    cv::Mat alpha;
    LogCapture log;
    const QImage image = CvUtils::matToQImage(colour, alpha);
    QVERIFY(
        log.contains(QStringLiteral("No alpha mat needed, using generic RGB -> RGBA conversion"), QtInfoMsg));
    const auto *px = reinterpret_cast<const float *>(image.constScanLine(1)) + 4 * 2;
    QCOMPARE(px[0], 0.1f);
    QCOMPARE(px[3], 1.0f); // opaque
}

void tst_CvUtils::matToQImageSharesPixels() {
    cv::Mat mat(4, 5, CV_16UC4, cv::Scalar(1, 2, 3, 4));
    // One owner so far; the counts below show when the image takes and gives up its share of the
    // buffer.
    QCOMPARE(mat.u->refcount, 1);
    {
        QImage image = CvUtils::matToQImage(mat, QImage::Format_RGBA64);
        QCOMPARE(image.size(), QSize(5, 4));
        // Five pixels of four 2-byte channels make a 40-byte step. The same step and the same
        // address together mean that the image wraps the matrix's pixels and copies nothing.
        QCOMPARE(image.bytesPerLine(), qsizetype(mat.step[0]));
        QCOMPARE(image.constBits(), mat.data);
        QCOMPARE(mat.u->refcount, 2); // the image holds the pixels
        // Written through the matrix after the image was made and read through the image, which
        // works only on common memory. The matrix is indexed by row and column (3, 4), pixelColor
        // by x and y (4, 3).
        mat.at<cv::Vec4w>(3, 4) = cv::Vec4w(65535, 0, 0, 65535);
        QCOMPARE(image.pixelColor(4, 3), QColor(Qt::red));
        const QImage copy = image; // shares, no new header
        QCOMPARE(mat.u->refcount, 2);
    }
    QCOMPARE(mat.u->refcount, 1); // released with the last image
}

void tst_CvUtils::qimageToMat() {
    QImage image(3, 2, QImage::Format_RGBA32FPx4);
    // Only this last pixel is set; the others stay uninitialised and are not compared.
    auto *px = reinterpret_cast<float *>(image.scanLine(1)) + 4 * 2;
    px[0] = 0.5f;
    px[1] = 0.25f;
    px[2] = 0.125f;
    px[3] = 0.75f;
    cv::Mat colour, alpha;
    QVERIFY(CvUtils::qimageToMat(image, colour, alpha));
    QCOMPARE(colour.type(), CV_32FC3);
    QCOMPARE(alpha.type(), CV_32FC1);
    QCOMPARE(colour.at<cv::Vec3f>(1, 2), cv::Vec3f(0.5f, 0.25f, 0.125f));
    QCOMPARE(alpha.at<float>(1, 2), 0.75f);

    // The one-argument form keeps all four channels together, and the equal address shows that it
    // does not copy the pixels.
    const cv::Mat header = CvUtils::qimageToMat(image);
    QCOMPARE(header.type(), CV_32FC4);
    QCOMPARE(header.data, image.constBits());

    QImage null;
    // The 1 x 1 size serves as a marker: a failed conversion must leave the caller's matrix as it
    // was.
    cv::Mat untouched(1, 1, CV_8UC1);
    QTest::ignoreMessage(QtCriticalMsg, "Image is null, cannot convert to cv::Mat");
    QVERIFY(!CvUtils::qimageToMat(null, untouched, alpha));
    QCOMPARE(untouched.size(), cv::Size(1, 1));
    // Registered again, because one registration covers one occurrence of the message.
    QTest::ignoreMessage(QtCriticalMsg, "Image is null, cannot convert to cv::Mat");
    QVERIFY(CvUtils::qimageToMat(null).empty());
}

void tst_CvUtils::convert_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<double>>("expected"); // for 65535, 32768, 0
    // The middle value is 32768 x 255 / 65535 = 127.502, which rounds to 128; cutting off the
    // fraction would give 127.
    QTest::newRow("16 to 8 bits") << int(CV_8U) << QList<double>{255, 128, 0};
    // A full type may stand in for the depth; only its depth part counts.
    QTest::newRow("16 to 8 bits, type given") << int(CV_8UC3) << QList<double>{255, 128, 0};
    QTest::newRow("16 bits to float") << int(CV_32F) << QList<double>{1.0, 32768.0 / 65535.0, 0};
    QTest::newRow("16 bits to double") << int(CV_64F) << QList<double>{1.0, 32768.0 / 65535.0, 0};
}

void tst_CvUtils::convert() {
    QFETCH(int, depth);
    QFETCH(QList<double>, expected);
    cv::Mat mat(1, 3, CV_16UC3);
    mat.at<cv::Vec3w>(0, 0) = cv::Vec3w::all(65535);
    mat.at<cv::Vec3w>(0, 1) = cv::Vec3w::all(32768);
    mat.at<cv::Vec3w>(0, 2) = cv::Vec3w::all(0);
    const cv::Mat out = CvUtils::convert(mat, depth);
    // The channel count comes from the input, whatever the argument says.
    QCOMPARE(out.type(), CV_MAKETYPE(CV_MAT_DEPTH(depth), 3));
    cv::Mat values;
    // Widened to double so that one loop can read every output depth. In the 8-bit rows the
    // tolerance amounts to an exact match, as a wrong value would be off by at least 1.
    out.convertTo(values, CV_64FC3);
    constexpr double kFloatScale = 1e-6; // the scale is a float quotient
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            QVERIFY(qAbs(values.at<cv::Vec3d>(0, x)[c] - expected[x]) <= kFloatScale);
}

void tst_CvUtils::convertToSameType() {
    cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(7));
    QTest::ignoreMessage(QtWarningMsg, "Ignoring attempt to convert mat to same type");
    const cv::Mat out = CvUtils::convert(mat, CV_8U);
    // The same address: asking for the depth a matrix already has gives back its own pixels, so
    // writing to the result changes the input.
    QCOMPARE(out.data, mat.data);
}

void tst_CvUtils::isLumaNoise_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("luma");
    // All channels are equal here but nothing varies, so equal channels alone do not count as luma
    // noise.
    QTest::newRow("flat grey") << "flat" << false;
    QTest::newRow("grey noise") << "grey" << true;
    QTest::newRow("independent channel noise") << "colour" << false;
}

void tst_CvUtils::isLumaNoise() {
    QFETCH(QString, kind);
    QFETCH(bool, luma);
    cv::Mat image(64, 64, CV_32FC3, cv::Scalar::all(0.5));
    // A fixed seed gives the same noise, and so the same verdict, on each run.
    cv::RNG rng(12345);
    if (kind == QLatin1String("grey")) {
        cv::Mat noise(64, 64, CV_32FC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        // The same noise in all three channels makes every pixel grey; the colour case below draws
        // each channel value on its own.
        cv::merge(std::vector<cv::Mat>{noise, noise, noise}, image);
    } else if (kind == QLatin1String("colour")) {
        rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
    }
    QCOMPARE(CvUtils::isLumaNoise(image), luma);
}

void tst_CvUtils::emptyInputs() {
    cv::Mat empty;
    QTest::ignoreMessage(QtWarningMsg, "Cannot convert an empty mat to an image");
    QVERIFY(CvUtils::matToQImage(empty, empty).isNull());
    QVERIFY(CvUtils::matToQImage(empty, QImage::Format_RGBA64).isNull());
    QTest::ignoreMessage(QtWarningMsg, "Luma noise needs a three-channel image");
    QVERIFY(!CvUtils::isLumaNoise(empty));
    // Three inputs are refused with this message: a matrix without pixels, one of 8-bit depth, and
    // a negative factor. Each returns an empty matrix, and each needs its own registration.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Resampling needs"));
    QVERIFY(CvUtils::resize(empty, 2, 2, 0, 0, 0.3f, 0.3f).empty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Resampling needs"));
    QVERIFY(CvUtils::resize(cv::Mat(4, 4, CV_8UC3), 2, 2, 0, 0, 0.3f, 0.3f).empty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Resampling needs"));
    QVERIFY(CvUtils::resize(cv::Mat(4, 4, CV_32FC3), -1, 0, 0, 0, 0.3f, 0.3f).empty());
}

void tst_CvUtils::weights_data() {
    // Kernel with B = C = 1/3 by hand: k(0) = 16/18, k(0.5) = 0.534722, k(1) = 1/18,
    // k(1.5) = -0.034722, k(2) = k(2.5) = 0. Each set already sums to 1.
    QTest::addColumn<int>("output");
    QTest::addColumn<QList<float>>("taps");
    QTest::newRow("output 0 on sample 0") << 0 << QList<float>{0.f, 1.f / 18, 16.f / 18, 1.f / 18, 0.f};
    // Output 1 lies at 1 / 2 = 0.5 in the source. Its taps are samples -2 to 2, at distances 2.5,
    // 1.5, 0.5, 0.5 and 1.5, and their sum is 2 x 0.534722 - 2 x 0.034722 = 1.
    QTest::newRow("output 1 at 0.5") << 1
                                     << QList<float>{0.f, -0.0347222f, 0.5347222f, 0.5347222f, -0.0347222f};
    QTest::newRow("output 2 on sample 1") << 2 << QList<float>{0.f, 1.f / 18, 16.f / 18, 1.f / 18, 0.f};
}

void tst_CvUtils::weights() {
    QFETCH(int, output);
    QFETCH(QList<float>, taps);
    int halfWidth = 0;
    // Enlarging leaves the kernel at its own reach of 2 samples a side, so each of the 8 outputs
    // has 2 x 2 + 1 = 5 taps, stored output by output: tap t of output i is at i * 5 + t.
    const std::vector<float> w = createWeights(8, 1.f / 3, 1.f / 3, 2.f, halfWidth);
    QCOMPARE(halfWidth, 2);
    QCOMPARE(w.size(), size_t(8 * 5));
    for (int t = 0; t < 5; ++t)
        QVERIFY2(qAbs(w[size_t(output * 5 + t)] - taps[t]) <= kWeightTolerance,
                 qPrintable(QStringLiteral("tap %1: %2").arg(t).arg(w[size_t(output * 5 + t)])));
    // The kernel is symmetric, so -0.5 gives k(0.5), and beyond distance 2 it is 0.
    QVERIFY(qAbs(MitchellNetravali(-0.5f, 1.f / 3, 1.f / 3) - 0.5347222f) <= kWeightTolerance);
    QCOMPARE(MitchellNetravali(2.5f, 1.f / 3, 1.f / 3), 0.f);
}

void tst_CvUtils::reductionWeights() {
    int halfWidth = 0;
    // Halving stretches the kernel to 2 / 0.5 = 4 samples a side, hence 2 x 4 + 1 = 9 taps; at its
    // natural width it would cover too few samples for a reduction.
    const std::vector<float> w = createWeights(5, 0.33333f, 0.33333f, 0.5f, halfWidth);
    QCOMPARE(halfWidth, 4);
    QCOMPARE(w.size(), size_t(5 * 9));
    for (int i = 0; i < 5; ++i) {
        float sum = 0;
        for (int t = 0; t < 9; ++t)
            sum += w[size_t(i * 9 + t)];
        QVERIFY(qAbs(sum - 1.f) <= kWeightTolerance);
        // The kernel is stretched: distance 4 samples (2 in kernel units) is its end.
        QVERIFY(qAbs(w[size_t(i * 9)]) <= kWeightTolerance);
        // Output i sits on sample 2i, which is tap 4. Tap 2 is two samples away, at kernel
        // distance 1: about 16/18 against 1/18 before normalising.
        QVERIFY(w[size_t(i * 9 + 4)] > w[size_t(i * 9 + 2)]);
        QVERIFY(w[size_t(i * 9 + 2)] > 0.f);
    }
}

void tst_CvUtils::resizeSizes_data() {
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<QSize>("size"); // of a 101 x 20 source
    // 101 x 1.5 = 151.5 becomes 152, and the height takes the same factor: 20 x 1.5 = 30.
    QTest::newRow("fy 0 takes fx") << 1.5 << 0.0 << 0 << 0 << QSize(152, 30);
    // Each cap acts on its own axis: the width drops from 152 to 100 while the height stays 30.
    QTest::newRow("width capped") << 1.5 << 0.0 << 100 << 0 << QSize(100, 30);
    QTest::newRow("cap larger than result") << 1.5 << 0.0 << 500 << 500 << QSize(152, 30);
    QTest::newRow("separate factors, height capped") << 2.0 << 0.5 << 0 << 5 << QSize(202, 5);
}

void tst_CvUtils::resizeSizes() {
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(int, maxWidth);
    QFETCH(int, maxHeight);
    QFETCH(QSize, size);
    const cv::Mat src(20, 101, CV_32FC3, cv::Scalar(0.2, 0.4, 0.6));
    // The height cap is passed before the width cap, the reverse of the column order above.
    const cv::Mat out = CvUtils::resize(src, fx, fy, maxHeight, maxWidth, 0.33333f, 0.33333f);
    QCOMPARE(out.type(), CV_32FC3);
    QCOMPARE(out.cols, size.width());
    QCOMPARE(out.rows, size.height());
    // Normalised weights keep a flat image flat.
    double lo = 0, hi = 0;
    // minMaxLoc wants a single channel, so the three are laid out as one. The extremes are then
    // the first channel's 0.2 and the third's 0.6.
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    QVERIFY(lo >= 0.2 - 1e-5 && hi <= 0.6 + 1e-5);
    const cv::Vec3f centre = out.at<cv::Vec3f>(out.rows / 2, out.cols / 2);
    QVERIFY(qAbs(centre[1] - 0.4f) <= kWeightTolerance);
}

void tst_CvUtils::resizeValues() {
    // A horizontal ramp 0 1 2 3 enlarged by 2 with B = C = 1/3: output 1 uses the clamped
    // samples 0 0 0 1 2 with the weights of weights_data: 0.534722 - 2 x 0.034722 = 0.465278;
    // output 0 sits on sample 0 with its neighbours 0 and 1: 1/18.
    cv::Mat src(4, 4, CV_32FC3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.at<cv::Vec3f>(y, x) = cv::Vec3f::all(float(x));
    const cv::Mat out = CvUtils::resize(src, 2, 2, 0, 0, 1.f / 3, 1.f / 3);
    QCOMPARE(out.size(), cv::Size(8, 8));
    // The source varies in x alone, so all rows must agree, including the edge rows with their
    // clamped vertical taps. Output 2 is (0 x 1 + 1 x 16 + 2 x 1) / 18 = 1. Reading another
    // channel for each output covers all three.
    for (int y = 0; y < 8; ++y) {
        QVERIFY(qAbs(out.at<cv::Vec3f>(y, 0)[0] - 1.f / 18) <= kWeightTolerance);
        QVERIFY(qAbs(out.at<cv::Vec3f>(y, 1)[2] - 0.465278f) <= kWeightTolerance);
        QVERIFY(qAbs(out.at<cv::Vec3f>(y, 2)[1] - 1.f) <= kWeightTolerance); // on sample 1, symmetric
    }
}

void tst_CvUtils::upsampleSteps_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QSize>("size"); // of a 4 x 4 source, maxStep 2
    // The number of steps is the smallest n for which 2^n reaches the factor, and each step scales
    // by the factor's n-th root. For 8 that is 4, 8, 16, 32. Sizes round up at every step, so a
    // factor such as 6 ends above the plain product of 24.
    QTest::newRow("8: three steps of 2") << 8.f << 0 << QSize(32, 32);
    // 6^(1/3) = 1.81712: 4 -> ceil(7.27) = 8 -> ceil(14.54) = 15 -> ceil(27.26) = 28.
    QTest::newRow("6: three steps of 1.817") << 6.f << 0 << QSize(28, 28);
    QTest::newRow("1.5: one step") << 1.5f << 0 << QSize(6, 6);
    // The cap of 30 lies between the second step's 16 and the third's 32, so it takes effect in
    // the last step, and on the width alone.
    QTest::newRow("cap on the last step") << 8.f << 30 << QSize(30, 32);
}

void tst_CvUtils::upsampleSteps() {
    QFETCH(float, factor);
    QFETCH(int, maxWidth);
    QFETCH(QSize, size);
    const cv::Mat src(4, 4, CV_32FC3, cv::Scalar::all(0.5));
    const cv::Mat out = CvUtils::upsample(src, factor, 0, maxWidth, 2.f);
    QCOMPARE(out.cols, size.width());
    QCOMPARE(out.rows, size.height());
}

void tst_CvUtils::smallUtilities() {
    const cv::Mat a(10, 20, CV_32FC3, cv::Scalar(0.1, 0.2, 0.3));
    QCOMPARE(CvUtils::similarity(a, a), 1.0);
    cv::Mat b = a.clone();
    b.at<cv::Vec3f>(0, 0)[0] += 2.f; // L2 distance 2 over 200 pixels
    QVERIFY(qAbs(CvUtils::similarity(a, b) - (1.0 - 2.0 / 200)) <= 1e-6);
    QCOMPARE(CvUtils::memoryUsage(a), std::int64_t(10 * 20 * 3 * 4));
    // A 5 x 5 view is counted with its parent's row step of 20 x 12 = 240 bytes: 5 x 240 = 1200,
    // not the 300 bytes of its own pixels.
    QCOMPARE(CvUtils::memoryUsage(a(cv::Rect(0, 0, 5, 5))), std::int64_t(5 * 20 * 3 * 4)); // full row steps
}

void tst_CvUtils::imwriteOnlyBitmaps() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const cv::Mat m(4, 6, CV_32FC3, cv::Scalar(1.0, 0.5, 0.0)); // RGB
    const QString png = dir.filePath(QStringLiteral("debug.png"));
    QTest::ignoreMessage(QtCriticalMsg, "Attempting to write an image format that is not supported: \"png\"");
    CvUtils::imwrite(png, m, cv::COLOR_RGB2BGR, 255.f, 0.f, 1.f);
    QVERIFY(!QFileInfo::exists(png));

    const QString bmp = dir.filePath(QStringLiteral("debug.bmp"));
    // The 255 brings values from 0..1 to the 8-bit range, where 0.5 becomes 127.5 and is stored as
    // 128. The last argument halves the 6 x 4 image to 3 x 2.
    CvUtils::imwrite(bmp, m, cv::COLOR_RGB2BGR, 255.f, 0.f, 0.5f);
    const cv::Mat back = cv::imread(bmp.toStdString(), cv::IMREAD_COLOR);
    QCOMPARE(back.size(), cv::Size(3, 2));
    QCOMPARE(back.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 128, 255)); // BGR on disk
}

// The images are plain pixel buffers, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_CvUtils)
#include "tst_cvutils.moc"
