#include <QTest>

#include <exiftoolreference.h>
#include <lenscorrection.h>
#include <logcapture.h>
#include <testfixtures.h>

#include <lensfun.h>
#include <processlocalelock.h>

#include <opencv2/imgproc.hpp>

#include <shared_mutex>
#include <thread>

namespace {

// A strongly distorting lens that the lens database knows.
const QVariantMap kWideAngle{{"EXIF:Make", "NIKON CORPORATION"}, {"EXIF:Model", "NIKON D1"},
                             {"EXIF:LensMake", "Nikon"},         {"EXIF:LensModel", "AF Nikkor 20mm f/2.8D"},
                             {"EXIF:FocalLength", 20},           {"EXIF:FNumber", 2.8}};
constexpr int kWidth = 1224; // the size of the real file whose EXIF is used
constexpr int kHeight = 816;
constexpr uint16_t kAlpha = 12345;

/// Horizontal white lines on black, four channels, the fourth a constant.
cv::Mat lines() {
    cv::Mat image(kHeight, kWidth, CV_16UC4, cv::Scalar(0, 0, 0, kAlpha));
    for (int y = 30; y < kHeight; y += 100)
        cv::rectangle(image, cv::Rect(0, y - 2, kWidth, 5), cv::Scalar(65535, 65535, 65535, kAlpha),
                      cv::FILLED);
    return image;
}

/// What the lens makes of the undistorted image, by the lens database's own simulation of
/// the effects in flags: distortion, and with LF_MODIFY_TCA the lateral chromatic aberration
/// that images each colour channel at a scale of its own. A fourth channel only moves with
/// green. Empty when the profile lacks one of the effects.
cv::Mat throughLens(const cv::Mat &ideal, const QVariantMap &exif, int flags = LF_MODIFY_DISTORTION) {
    lfDatabase db;
    if (!db.LoadDirectory("/usr/share/lensfun/version_1"))
        return {};
    const lfCamera **cameras =
        db.FindCamerasExt(exif["EXIF:Make"].toByteArray(), exif["EXIF:Model"].toByteArray());
    const lfLens **lenses =
        db.FindLenses(cameras[0], exif["EXIF:LensMake"].toByteArray(), exif["EXIF:LensModel"].toByteArray());
    lfModifier modifier(lenses[0], cameras[0]->CropFactor, ideal.cols, ideal.rows);
    const int done =
        modifier.Initialize(lenses[0], LF_PF_F32, exif["EXIF:FocalLength"].toFloat(),
                            exif["EXIF:FNumber"].toFloat(), 1.0f, 1.0f, LF_RECTILINEAR, flags, true);
    cv::Mat maps[3];
    for (cv::Mat &map : maps)
        map.create(ideal.rows, ideal.cols, CV_32FC2);
    std::vector<float> row(6 * size_t(ideal.cols));
    for (int y = 0; y < ideal.rows; ++y) {
        modifier.ApplySubpixelGeometryDistortion(0, float(y), ideal.cols, 1, row.data());
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < ideal.cols; ++x)
                maps[c].at<cv::Vec2f>(y, x) =
                    cv::Vec2f(row[6 * size_t(x) + 2 * c], row[6 * size_t(x) + 2 * c + 1]);
    }
    lf_free(lenses);
    lf_free(cameras);
    if ((done & flags) != flags)
        return {};
    std::vector<cv::Mat> planes;
    cv::split(ideal, planes);
    for (size_t c = 0; c < planes.size(); ++c)
        cv::remap(planes[c].clone(), planes[c], maps[std::min<size_t>(c, 2)], cv::noArray(), cv::INTER_LINEAR,
                  cv::BORDER_CONSTANT, cv::Scalar(c < 3 ? 0 : kAlpha));
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

/// Column of the brightness centroid of channel c in the rows around row y, within the
/// columns [from, to).
double centroidX(const cv::Mat &image, int c, int y, int from, int to) {
    double sum = 0, weighted = 0;
    for (int row = y - 20; row <= y + 20; ++row)
        for (int x = from; x < to; ++x) {
            const double v = image.at<cv::Vec3w>(row, x)[c];
            sum += v;
            weighted += v * x;
        }
    return sum > 0 ? weighted / sum : -1;
}

/// Rows (over the middle 80 % of the columns) at which the first line from the top starts:
/// max minus min is how far that line bends.
int bend(const cv::Mat &image) {
    int lowest = image.rows, highest = 0;
    for (int x = image.cols / 10; x < image.cols * 9 / 10; ++x) {
        int y = 3;
        while (y < image.rows && image.at<cv::Vec4w>(y, x)[1] < 32768)
            ++y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    return highest - lowest;
}

} // namespace

class tst_LensCorrection : public QObject {
    Q_OBJECT
private slots:
    void databaseLoadsOnceAcrossThreads();
    void notFound_data();
    void notFound();
    void straightensLines();
    void realFileFindsCameraAndLens();
    void channels();
    void chromaticAberrationPerChannel();
    void fillRoi();
};

void tst_LensCorrection::databaseLoadsOnceAcrossThreads() {
    LogCapture log;
    const TExifToolMetadata metadata(kWideAngle);
    {
        // Interpreter work in progress elsewhere, as the process's locale lock sees it: the load
        // asked for ahead changes the locale, so it waits, alone, until that work is over.
        ProcessLocaleLock &lock = ProcessLocaleLock::instance();
        const std::shared_lock<ProcessLocaleLock> running(lock);
        LensCorrection::preloadDatabase();
        QVERIFY(QTest::qWaitFor([&] {
            if (!lock.try_lock_shared())
                return true;
            lock.unlock_shared();
            return false;
        }));
        QCOMPARE(log.count("Loaded lensfun database from"), 0);
    }
    // Corrections made at once on several threads, and a load asked for meanwhile, load once.
    std::thread first([&] { LensCorrection(metadata, QSize(64, 48)); });
    std::thread second([&] {
        LensCorrection::preloadDatabase();
        LensCorrection(metadata, QSize(64, 48));
    });
    first.join();
    second.join();
    QCOMPARE(log.count("Loaded lensfun database from"), 1);
    QCOMPARE(log.count("Found camera lens:"), 2);
}

void tst_LensCorrection::notFound_data() {
    QTest::addColumn<QVariantMap>("exif");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("level");
    QVariantMap noLens = kWideAngle;
    noLens.remove("EXIF:LensModel");
    QVariantMap unknownLens = kWideAngle;
    unknownLens["EXIF:LensModel"] = "Velmora Pinhole 1mm";
    QTest::newRow("no make and model")
        << QVariantMap{} << "No camera found from metadata, cannot do lens correction" << int(QtInfoMsg);
    QTest::newRow("unknown camera") << QVariantMap{{"EXIF:Make", "Velmora"}, {"EXIF:Model", "Prototype 0"}}
                                    << "No camera found from metadata, cannot do lens correction"
                                    << int(QtInfoMsg);
    QTest::newRow("no lens name") << noLens << "No lens found for camera, cannot do lens correction"
                                  << int(QtWarningMsg);
    QTest::newRow("unknown lens") << unknownLens << "No lens found for camera, cannot do lens correction"
                                  << int(QtWarningMsg);
}

void tst_LensCorrection::notFound() {
    QFETCH(QVariantMap, exif);
    QFETCH(QString, line);
    QFETCH(int, level);
    LogCapture log;
    const LensCorrection correction(TExifToolMetadata(exif), QSize(kWidth, kHeight));
    QVERIFY(log.contains(line, QtMsgType(level)));
    QVERIFY(!correction.isInitialized());

    const cv::Mat before = lines();
    cv::Mat image = before.clone();
    QTest::ignoreMessage(QtCriticalMsg, "Lens correction is not initialized. Not applying lens correction.");
    correction.apply(image, QSize(kWidth, kHeight), QRect());
    QCOMPARE(cv::norm(image, before, cv::NORM_INF), 0.0);
    QCOMPARE(correction.fillRoi(QRect(10, 20, 30, 40), QSize(kWidth, kHeight)), QRect(10, 20, 30, 40));
}

void tst_LensCorrection::straightensLines() {
    constexpr int kStraight = 2; // pixels a corrected line may still wander (resampling)
    // The real file's EXIF at the zoom's wide end, where it distorts most.
    QVariantMap exif = ExifToolReference::metadata(TestFixtures::path("raw/canon_eos_6d_lossy_linear.dng"));
    QVERIFY(exif.contains("EXIF:LensModel"));
    exif["EXIF:FocalLength"] = 24;
    exif["EXIF:LensMake"] = "Canon";
    const cv::Mat distorted = throughLens(lines(), exif);
    QVERIFY(!distorted.empty());
    QVERIFY2(bend(distorted) > 6, qPrintable(QString::number(bend(distorted)))); // the lens visibly bends it

    const LensCorrection correction(TExifToolMetadata(exif), QSize(kWidth, kHeight));
    QVERIFY(correction.isInitialized());
    const QRect crop = correction.cropRect();
    QVERIFY(QRect(0, 0, kWidth, kHeight).contains(crop));
    QVERIFY(crop.width() > kWidth * 0.8 && crop.height() > kHeight * 0.8);

    cv::Mat image = distorted.clone();
    correction.apply(image, QSize(kWidth, kHeight), QRect());
    QCOMPARE(image.size(), cv::Size(crop.width(), crop.height()));
    QVERIFY2(bend(image) <= kStraight, qPrintable(QString::number(bend(image))));
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    double low, high;
    cv::minMaxLoc(planes[3], &low, &high);
    QCOMPARE(low, double(kAlpha));
    QCOMPARE(high, double(kAlpha));

    // The crop keeps only picture: a corrected flat field has no dark border. Cubic
    // resampling next to the image edge may dim a border pixel by a few per cent.
    constexpr double kEdgeDimming = 0.9;
    cv::Mat flat(kHeight, kWidth, CV_16UC3, cv::Scalar::all(40000));
    correction.apply(flat, QSize(kWidth, kHeight), QRect());
    cv::minMaxLoc(flat.reshape(1), &low, &high);
    QVERIFY2(low >= 40000 * kEdgeDimming, qPrintable(QString::number(low)));
}

void tst_LensCorrection::realFileFindsCameraAndLens() {
    const QVariantMap exif =
        ExifToolReference::metadata(TestFixtures::path("raw/canon_eos_6d_lossy_linear.dng"));
    QVERIFY(exif.contains("EXIF:LensModel"));
    LogCapture log;
    const LensCorrection correction(TExifToolMetadata(exif), QSize(1224, 816));
    QVERIFY(correction.isInitialized());
    QVERIFY(log.contains("Found camera lens: \"Canon\" \"Canon EF 24-105mm f/4L IS USM\"", QtInfoMsg));
}

void tst_LensCorrection::channels() {
    const LensCorrection correction(TExifToolMetadata(kWideAngle), QSize(kWidth, kHeight));
    cv::Mat three(kHeight, kWidth, CV_16UC3, cv::Scalar::all(20000));
    correction.apply(three, QSize(kWidth, kHeight), QRect());
    QCOMPARE(three.channels(), 3);
    // Away from the borders a flat field stays flat.
    QCOMPARE(int(three.at<cv::Vec3w>(three.rows / 2, three.cols / 2)[0]), 20000);

    cv::Mat two(kHeight, kWidth, CV_16UC2, cv::Scalar::all(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, correction.apply(two, QSize(kWidth, kHeight), QRect()));

    // A region: the tables are cut and shifted, so its own pixels are corrected.
    cv::Mat region(200, 200, CV_16UC3, cv::Scalar::all(20000));
    correction.apply(region, QSize(kWidth, kHeight), QRect(100, 100, 200, 200));
    QVERIFY(!region.empty());
    QCOMPARE(int(region.at<cv::Vec3w>(150, 150)[1]), 20000);
}

void tst_LensCorrection::chromaticAberrationPerChannel() {
    // The real file's EXIF at the zoom's wide end, whose profile has lateral chromatic
    // aberration: at the right edge the lens images red 2 pixels (at this size) farther out
    // than green, and blue a little. Large, so that the fringes span pixels.
    QVariantMap exif = ExifToolReference::metadata(TestFixtures::path("raw/canon_eos_6d_lossy_linear.dng"));
    QVERIFY(exif.contains("EXIF:LensModel"));
    exif["EXIF:FocalLength"] = 24;
    exif["EXIF:LensMake"] = "Canon";
    constexpr int kW = 4000, kH = 2664;
    constexpr int kBar = kW - 400;    // a white vertical bar near the right edge, on the middle row
    constexpr double kAligned = 0.25; // pixels the corrected channels may still differ (resampling)
    constexpr double kFringe = 1.0;   // pixels the lens separates red from green and from blue
    cv::Mat ideal(kH, kW, CV_16UC3, cv::Scalar::all(0));
    cv::rectangle(ideal, cv::Rect(kBar - 3, kH / 2 - 100, 7, 200), cv::Scalar::all(65535), cv::FILLED);
    const cv::Mat distorted = throughLens(ideal, exif, LF_MODIFY_DISTORTION | LF_MODIFY_TCA);
    QVERIFY(!distorted.empty());
    const auto offsets = [](const cv::Mat &image, int around) {
        const int y = image.rows / 2;
        const double green = centroidX(image, 1, y, around - 40, around + 40);
        return std::pair{centroidX(image, 0, y, around - 40, around + 40) - green,
                         centroidX(image, 2, y, around - 40, around + 40) - green};
    };
    const auto [redBefore, blueBefore] = offsets(distorted, kBar);
    QVERIFY2(redBefore > kFringe && redBefore - blueBefore > kFringe,
             qPrintable(QString("red %1, blue %2").arg(redBefore).arg(blueBefore)));

    const LensCorrection correction(TExifToolMetadata(exif), QSize(kW, kH));
    QVERIFY(correction.isInitialized());
    cv::Mat image = distorted.clone();
    correction.apply(image, QSize(kW, kH), QRect());
    // The bar moved with the distortion and the crop; find it again in green.
    const int y = image.rows / 2;
    int peak = 0;
    for (int x = 1; x < image.cols; ++x)
        if (image.at<cv::Vec3w>(y, x)[1] > image.at<cv::Vec3w>(y, peak)[1])
            peak = x;
    const auto [red, blue] = offsets(image, peak);
    QVERIFY2(
        std::abs(red) < kAligned && std::abs(blue) < kAligned,
        qPrintable(
            QString("red %1, blue %2 (before %3, %4)").arg(red).arg(blue).arg(redBefore).arg(blueBefore)));
}

void tst_LensCorrection::fillRoi() {
    const LensCorrection large(TExifToolMetadata(kWideAngle), QSize(1200, 900));
    const QRect region(500, 400, 50, 50);
    const QRect fill = large.fillRoi(region, QSize(1200, 900));
    QVERIFY(fill.contains(region));
    QVERIFY(fill.width() >= 512 && fill.height() >= 512);
    QVERIFY(QRect(0, 0, 1200, 900).contains(fill));

    // Smaller than the minimum fill size: the rectangle stays inside the image.
    const LensCorrection small(TExifToolMetadata(kWideAngle), QSize(300, 200));
    const QRect smallFill = small.fillRoi(QRect(100, 50, 20, 20), QSize(300, 200));
    QVERIFY2(QRect(0, 0, 300, 200).contains(smallFill), qPrintable(QString("%1,%2 %3x%4")
                                                                       .arg(smallFill.x())
                                                                       .arg(smallFill.y())
                                                                       .arg(smallFill.width())
                                                                       .arg(smallFill.height())));
    QVERIFY(smallFill.contains(QRect(100, 50, 20, 20)));
}

QTEST_GUILESS_MAIN(tst_LensCorrection)
#include "tst_lenscorrection.moc"
