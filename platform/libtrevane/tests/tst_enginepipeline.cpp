/*
 * Runs the image engine on photographs and synthetic pictures and checks the results by
 * measurement: PSNR gains, largest pixel differences, sizes, boxes and error texts. The helpers at
 * the top build the input and the control maps, and run() turns such a map into settings and
 * passes it to EnginePipeline::process. The helpers only warn when something fails, so the test
 * slots have to check what comes back. Where a slot needs a context it builds its own, and the
 * slots share no state, so they can run in any order. Pixels go to the analysis functions as
 * floats from 0 to 1, while noise strengths are given in levels of 255.
 */
#include "enginepipeline.h"
#include "imageanalysis.h"
#include "imagedata.h"
#include "processingsettings.h"
#include "sharpener.h"
#include "subjectmasker.h"
#include "superpixelmap.h"

#include <testfixtures.h>

#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

// One level of 255 between regions processed apart and the whole.
constexpr double kSeamTolerance = 1.0;

// Returns an empty matrix when the file can't be read, which callers turn into a test failure with
// QVERIFY. The default, empty crop means the whole picture. A real crop is cloned so that it owns
// its pixels instead of being a window into the larger photograph.
cv::Mat loadRgb8(const QString &name, const cv::Rect &crop = cv::Rect()) {
    const cv::Mat bgr = cv::imread(TestFixtures::path("images/" + name).toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return bgr;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return crop.empty() ? rgb : rgb(crop).clone();
}

// Sigma is in levels of 255. The fixed seed gives the same noise for the same size on each run, so
// the thresholds of the tests don't flicker. The sum is made in float and converted once, which
// rounds it and clips it to 0..255; near black and white the noise is therefore a little weaker
// than sigma.
cv::Mat withNoise(const cv::Mat &rgb8, double sigma) {
    cv::Mat noise(rgb8.size(), CV_32FC3);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat f;
    rgb8.convertTo(f, CV_32F);
    cv::Mat out;
    cv::Mat(f + noise).convertTo(out, CV_8U);
    return out;
}

// Builds the map of one category in the form the controls use, always enabled. A test that needs a
// disabled category has to write its map by hand.
QVariantMap category(const QString &name, const QString &model, const QVariantMap &params) {
    return {{"category", name}, {"model", model}, {"enabled", true}, {"params", params}};
}

// A refusal is only logged, and the settings are returned as fromControls left them. A test about
// refusals must call fromControls itself, as badInput does.
ProcessingSettings settingsOf(const QVariantMap &controls) {
    ProcessingSettings s;
    QString error;
    if (!ProcessingSettings::fromControls(controls, s, error))
        qWarning() << "settings refused:" << error;
    return s;
}

// Processes the whole image in one call, with a region that covers all of it. The result code
// isn't handed on, so a caller that needs success must check the returned colour. The alpha and
// scale pointers may be null when the caller has no use for them.
cv::Mat run(const cv::Mat &colour, const QVariantMap &controls, const EnginePipeline::Context &context,
            int tileSize = 4096, const cv::Mat &alpha = cv::Mat(), cv::Mat *alphaOut = nullptr,
            double *scale = nullptr) {
    EnginePipeline::Output out;
    QString error;
    const auto r = EnginePipeline::process(colour, alpha, cv::Rect(0, 0, colour.cols, colour.rows),
                                           settingsOf(controls), context, out, error, {}, tileSize);
    if (r != EnginePipeline::Result::Done)
        qWarning() << "processing failed:" << error;
    if (alphaOut)
        *alphaOut = out.alpha;
    if (scale)
        *scale = out.scale;
    return out.colour;
}

// The largest difference of one channel value, in the units of the matrices' own depth. reshape(1)
// lays the channels side by side, because minMaxLoc can't give a maximum for several channels. The
// subtraction must stay inside cv::abs: OpenCV evaluates the two together as an absolute
// difference, so 10 against 14 gives 4. Stored first in an 8-bit matrix, 10 - 14 would be clipped
// to 0 and the difference lost. Both matrices need the same size and type.
double maxDifference(const cv::Mat &a, const cv::Mat &b) {
    double m = 0;
    cv::minMaxLoc(cv::abs(a.reshape(1) - b.reshape(1)), nullptr, &m);
    return m;
}

// PSNR away from the borders, where the synthetic blur of the tests has no true value.
double innerPsnr(const cv::Mat &a, const cv::Mat &b, int border = 16) {
    // Both sides must be longer than twice the border, or the rectangle is empty or negative. A
    // 360 x 280 picture leaves 328 x 248 pixels to compare.
    const cv::Rect inner(border, border, a.cols - 2 * border, a.rows - 2 * border);
    return cv::PSNR(a(inner), b(inner));
}

} // namespace

// Qt Test calls the private slots by name. A slot ending in _data fills the table for the slot
// without that ending, which then runs once for each row; the column names and types must match
// the QFETCH lines there.
class tst_EnginePipeline : public QObject {
    Q_OBJECT
private slots:
    void denoiseRemovesGaussianNoise();
    void motionDeblurGainsPsnr_data();
    void motionDeblurGainsPsnr();
    void blurWidthFollowsTheBlur_data();
    void blurWidthFollowsTheBlur();
    void defocusRestorationBoundsEdgesAndKeepsGrain_data();
    void defocusRestorationBoundsEdgesAndKeepsGrain();
    void upscalingBeatsBicubic();
    void tilesJoinWithoutSeams_data();
    void tilesJoinWithoutSeams();
    void depthsAndAlpha_data();
    void depthsAndAlpha();
    void outputScale_data();
    void outputScale();
    void subjectOnlySharpening();
    void subjectCoverageAndBounds_data();
    void subjectCoverageAndBounds();
    void badInput_data();
    void badInput();
    void noiseEstimate();
    void noiseOfPureNoise_data();
    void noiseOfPureNoise();
    void facesFoundInPortrait();
    void facesOfEverySizeFound();
    void superpixelLabelsAndBounds();
};

void tst_EnginePipeline::denoiseRemovesGaussianNoise() {
    const cv::Mat clean = loadRgb8("skimage_coffee.png", cv::Rect(100, 80, 320, 240));
    QVERIFY(!clean.empty());
    const cv::Mat noisy = withNoise(clean, 10);
    EnginePipeline::Context context;
    double chroma = 0;
    cv::Mat f;
    noisy.convertTo(f, CV_32F, 1 / 255.0);
    // The estimate is taken from the noisy picture itself, so this test covers the estimator and
    // the denoiser together. The input runs from 0 to 1, but the sigma comes back in levels of
    // 255, as the context expects it. The chroma value is not used here.
    ImageAnalysis::noiseLevels(f, context.noiseSigma, chroma);
    const cv::Mat out = run(
        noisy, {{"Denoise", category("Denoise", "Low Light", {{"param1", 0.4}, {"param2", 0.2}})}}, context);
    QVERIFY(!out.empty());
    const double gain = cv::PSNR(clean, out) - cv::PSNR(clean, noisy);
    // A gain of 4 dB means that the mean squared error falls to about 40 percent. Noise of sigma
    // 10 starts near 28 dB, so the result has to reach about 32 dB.
    constexpr double kRequiredGainDb = 4.0;
    QVERIFY2(gain >= kRequiredGainDb, qPrintable(QString::number(gain)));
}

void tst_EnginePipeline::motionDeblurGainsPsnr_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("vertical");
    // The lengths are odd, so the box has a middle pixel and blurs evenly to both sides. An even
    // length would also shift the picture by half a pixel, and the PSNR would count that shift as
    // error.
    QTest::newRow("5 px horizontal") << 5 << false;
    QTest::newRow("7 px vertical") << 7 << true;
}

void tst_EnginePipeline::motionDeblurGainsPsnr() {
    QFETCH(int, length);
    QFETCH(bool, vertical);
    const cv::Mat sharp = loadRgb8("skimage_coffee.png", cv::Rect(100, 60, 360, 280));
    QVERIFY(!sharp.empty());
    cv::Mat f;
    sharp.convertTo(f, CV_32F, 1 / 255.0);
    // The untouched crop must report no motion at all. Without this check, an estimator that sees
    // streaks in the picture's own texture could pass the length check below by chance.
    QCOMPARE(ImageAnalysis::estimateMotion(f).lengthPx, 0.0);

    // The weights add up to 1, for example 5 times 0.2, so the blur keeps the brightness and the
    // PSNR measures only lost detail.
    const cv::Mat box = cv::Mat::ones(1, length, CV_32F) / float(length);
    // The explicit cv::Mat gives both branches of the conditional the same type, as t() returns a
    // matrix expression.
    const cv::Mat kernel = vertical ? cv::Mat(box.t()) : box;
    cv::Mat blurred;
    cv::filter2D(sharp, blurred, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    blurred.convertTo(f, CV_32F, 1 / 255.0);
    const ImageAnalysis::Motion motion = ImageAnalysis::estimateMotion(f);
    constexpr double kLengthTolerancePx = 1.0;
    QVERIFY2(std::abs(motion.lengthPx - length) <= kLengthTolerancePx,
             qPrintable(QString::number(motion.lengthPx)));
    constexpr double kAngleToleranceDeg = 10;
    const double expectedAngle = vertical ? 90 : 0;
    // A streak has a direction but no sign, so angles 180 degrees apart are the same. The
    // remainder folds the difference into -90..90: an estimate of 179 against an expected 0 gives
    // -1, which counts as 1 degree off and not 179.
    const double off = std::abs(std::remainder(motion.angleDeg - expectedAngle, 180.0));
    QVERIFY2(off <= kAngleToleranceDeg, qPrintable(QString::number(motion.angleDeg)));

    // The deblurring gets the estimated length and angle, not the true ones, so errors of the
    // estimate cost PSNR here as well. Both go in as fractions: the length of kMaxMotionPx and the
    // angle of 180 degrees, so that 90 degrees becomes 0.5.
    const cv::Mat out =
        run(blurred,
            {{"Sharpen", category("Sharpen", "Sharpen Motionblur",
                                  {{"param2", 0.7},
                                   {"param1", 0.0},
                                   {"lensblur", 0.0},
                                   {"motionblur", motion.lengthPx / EnginePipeline::kMaxMotionPx},
                                   {"angle", motion.angleDeg / 180.0}})}},
            {});
    const double before = innerPsnr(sharp, blurred);
    const double after = innerPsnr(sharp, out);
    constexpr double kRequiredGainDb = 1.0;
    QVERIFY2(after > before + kRequiredGainDb, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
}

void tst_EnginePipeline::blurWidthFollowsTheBlur_data() {
    QTest::addColumn<double>("gaussianPx"); // standard deviation; 0 for none
    QTest::addColumn<int>("motionPx");      // length of a horizontal motion blur; 0 for none
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // The lowest and highest columns bound the accepted width in pixels. The photograph isn't
    // perfectly sharp to the estimator, so up to 0.3 passes for no blur.
    QTest::newRow("sharp photograph") << 0.0 << 0 << 0.0 << 0.3;
    QTest::newRow("Gaussian of 1 px") << 1.0 << 0 << 0.7 << 1.3;
    QTest::newRow("Gaussian of 2 px") << 2.0 << 0 << 1.6 << 2.4;
    // Streaks along one direction are no defocus: the columns' edges stay sharp.
    QTest::newRow("motion of 7 px") << 0.0 << 7 << 0.0 << 0.5;
}

void tst_EnginePipeline::blurWidthFollowsTheBlur() {
    QFETCH(double, gaussianPx);
    QFETCH(int, motionPx);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    cv::Mat photo = loadRgb8("skimage_coffee.png");
    QVERIFY(!photo.empty());
    // The zero rows must skip their filter. With Size(0, 0) OpenCV derives the kernel's size from
    // sigma, which fails for a sigma of 0, and a motion length of 0 would give an empty kernel.
    if (gaussianPx > 0)
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), gaussianPx, gaussianPx, cv::BORDER_REFLECT_101);
    if (motionPx > 0)
        cv::filter2D(photo, photo, -1, cv::Mat::ones(1, motionPx, CV_32F) / float(motionPx),
                     cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    const double width = ImageAnalysis::blurWidth(EnginePipeline::toRgb(photo));
    QVERIFY2(width >= lowest && width <= highest, qPrintable(QString::number(width)));
}

void tst_EnginePipeline::defocusRestorationBoundsEdgesAndKeepsGrain_data() {
    QTest::addColumn<double>("strength");
    QTest::newRow("as Autopilot proposes") << 0.5;
    QTest::newRow("the slider's most") << 1.0;
}

// A soft step edge between two grainy flat areas: restoring it steepens the edge, holds the
// sides near their levels (no halo), and leaves the grain of the flat areas as it was.
void tst_EnginePipeline::defocusRestorationBoundsEdgesAndKeepsGrain() {
    QFETCH(double, strength);
    constexpr double kDark = 60;
    constexpr double kBright = 190;
    constexpr double kBlurPx = 1.5;
    constexpr double kGrain = 2.0;
    // The edge is built in float in levels of 255, and the blur comes before the grain. Blurring
    // afterwards would smooth the grain too, and there would be none left to compare.
    cv::Mat step(256, 256, CV_32F, cv::Scalar(kDark));
    step.colRange(128, 256).setTo(kBright);
    cv::GaussianBlur(step, step, cv::Size(0, 0), kBlurPx);
    cv::Mat grain(step.size(), CV_32F);
    cv::RNG rng(5);
    rng.fill(grain, cv::RNG::NORMAL, 0, kGrain);
    cv::Mat grey;
    cv::Mat(step + grain).convertTo(grey, CV_8U);
    cv::Mat soft;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, soft);

    EnginePipeline::Context context;
    // The context gets the true strength of the grain instead of an estimate, so a failure here
    // points at the restoration and not at the noise analysis.
    context.noiseSigma = kGrain;
    // The blur's true width is passed as a fraction of Sharpener::kMaxDefocusPx. The motion blur
    // is 0, so only the defocus part of this model is under test.
    const cv::Mat out = run(soft,
                            {{"Sharpen", category("Sharpen", "Sharpen Motionblur",
                                                  {{"param1", 0.0},
                                                   {"param2", strength},
                                                   {"lensblur", kBlurPx / Sharpener::kMaxDefocusPx},
                                                   {"motionblur", 0.0}})}},
                            context);
    QVERIFY(!out.empty());
    cv::Mat outGrey;
    cv::extractChannel(out, outGrey, 0);
    // Column means over the rows average the grain away and leave the edge's profile.
    cv::Mat before, after;
    // Reducing along dimension 0 leaves one row with a mean for each of the 256 columns. Over 256
    // rows, grain of sigma 2 shrinks to 2 / 16 = 0.125 levels, far below the limits checked here.
    cv::reduce(grey, before, 0, cv::REDUCE_AVG, CV_64F);
    cv::reduce(outGrey, after, 0, cv::REDUCE_AVG, CV_64F);
    // Columns 127 and 128 lie on the two sides of the step, so their difference is the steepest
    // part of the edge. A step of 130 levels blurred by 1.5 px rises there by about 35 levels, and
    // the restored edge has to rise by more than about 45.
    auto rise = [](const cv::Mat &profile) { return profile.at<double>(128) - profile.at<double>(127); };
    QVERIFY2(rise(after) > 1.3 * rise(before),
             qPrintable(QString("%1 -> %2").arg(rise(before)).arg(rise(after))));
    // The extremes of the profile show an overshoot on either side. A tenth of 130 is 13 levels,
    // so the means must stay between 47 and 203.
    double lo = 0, hi = 0;
    cv::minMaxLoc(after, &lo, &hi);
    // A halo shows as the sides' levels passed; a tenth of the step is the most allowed.
    constexpr double kHaloLimit = 0.1 * (kBright - kDark);
    QVERIFY2(hi - kBright <= kHaloLimit && kDark - lo <= kHaloLimit,
             qPrintable(QString("%1 %2").arg(lo).arg(hi)));

    // Away from the edge the grain keeps its strength (within a tenth) and the level its mean.
    const cv::Rect flat(8, 8, 96, 240);
    cv::Scalar meanIn, grainIn, meanOut, grainOut;
    // The rectangle ends at column 103, 24 pixels before the step, beyond the reach of the blurred
    // edge. The output is held against the grain measured in the input and not against kGrain,
    // because rounding to 8 bits has already changed that grain slightly.
    cv::meanStdDev(grey(flat), meanIn, grainIn);
    cv::meanStdDev(outGrey(flat), meanOut, grainOut);
    QVERIFY2(std::abs(grainOut[0] / grainIn[0] - 1.0) <= 0.1,
             qPrintable(QString("%1 -> %2").arg(grainIn[0]).arg(grainOut[0])));
    QVERIFY(std::abs(meanOut[0] - meanIn[0]) <= 0.5);
}

void tst_EnginePipeline::upscalingBeatsBicubic() {
    const cv::Mat original = loadRgb8("skimage_coffee.png", cv::Rect(100, 80, 320, 240));
    QVERIFY(!original.empty());
    cv::Mat half;
    // Area averaging makes each small pixel the mean of a 2 x 2 block. The original's sides are
    // even, so an upscale by 2 returns to exactly 320 x 240 and can be compared pixel by pixel.
    cv::resize(original, half, cv::Size(160, 120), 0, 0, cv::INTER_AREA);
    cv::Mat bicubic;
    cv::resize(half, bicubic, original.size(), 0, 0, cv::INTER_CUBIC);
    double scale = 0;
    // The tile size, alpha and null pointer repeat the defaults of run() only to reach its last
    // parameter, the scale that was really applied.
    const cv::Mat ours =
        run(half, {{"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}})}}, {},
            4096, cv::Mat(), nullptr, &scale);
    QCOMPARE(scale, 2.0);
    QCOMPARE(ours.cols, original.cols);
    QCOMPARE(ours.rows, original.rows);
    const double p = cv::PSNR(original, ours);
    const double b = cv::PSNR(original, bicubic);
    QVERIFY2(p >= b, qPrintable(QString("%1 < bicubic %2").arg(p).arg(b)));
}

void tst_EnginePipeline::tilesJoinWithoutSeams_data() {
    QTest::addColumn<QVariantMap>("controls");
    // The settings to be combined by the rows below. The selected face 0 goes with the single box
    // that the test puts into the context's faces.
    const QVariantMap all{
        {"Denoise", category("Denoise", "Severe Noise", {{"param1", 0.6}})},
        {"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.6}, {"noise", 0.5}})},
        {"Face Recovery",
         category("Face Recovery", "Face Standard", {{"param1", 0.8}, {"selectedFaces", QVariantList{0}}})},
    };
    QTest::newRow("denoise, sharpen, faces") << all;
    QVariantMap motion = all;
    // insert() replaces the value of an existing key, so this row has the motion model in place of
    // the standard one and keeps denoising and faces. An angle of 30 degrees makes the streaks
    // cross both upright and level tile borders.
    motion.insert("Sharpen",
                  category("Sharpen", "Sharpen Motionblur", {{"motionblur", 0.3}, {"angle", 30.0 / 180.0}}));
    QTest::newRow("motion deblur") << motion;
    const QVariantMap upscale{
        {"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 1.5}})}};
    QVariantMap enhance = all;
    // The factor 1.5 is chosen beside the whole factor 2 because borders then fall between output
    // pixels: column 77 of the input maps to 115.5.
    enhance.insert("Enhance", upscale.value("Enhance"));
    QTest::newRow("all with upscaling 1.5") << enhance;

    QTest::newRow("upscaling 2 only")
        << QVariantMap{{"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}})}};
}

void tst_EnginePipeline::tilesJoinWithoutSeams() {
    QFETCH(QVariantMap, controls);
    const cv::Mat image = withNoise(loadRgb8("skimage_coffee.png"), 6);
    QVERIFY(!image.empty());
    EnginePipeline::Context context;
    context.noiseSigma = 6;
    // A face box across a tile corner, so the feathered region is cut by the tiles.
    context.faces = {cv::Rect(200, 200, 120, 120)};
    // The same picture is processed once with tiles larger than the photograph and once with tiles
    // of 256. The noise makes a seam easier to provoke, since denoising has real work to do on
    // both sides of a border.
    const cv::Mat whole = run(image, controls, context, 4096);
    const cv::Mat tiled = run(image, controls, context, 256);
    QVERIFY(!whole.empty());
    // The sizes are compared first because maxDifference can't subtract matrices of different
    // sizes.
    QCOMPARE(tiled.size(), whole.size());
    QVERIFY2(maxDifference(whole, tiled) <= kSeamTolerance,
             qPrintable(QString::number(maxDifference(whole, tiled))));

    // A region request matches the same pixels of the whole image.
    EnginePipeline::Output part;
    QString error;
    // The odd position and size keep the region away from tile borders and, with upscaling, from
    // whole output pixels: at 1.5 its left edge falls on 196.5. The comparison below therefore
    // takes the place from outputRect, as process reports it, and doesn't work it out again.
    const cv::Rect region(131, 77, 200, 150);
    QCOMPARE(EnginePipeline::process(image, cv::Mat(), region, settingsOf(controls), context, part, error),
             EnginePipeline::Result::Done);
    QVERIFY(maxDifference(whole(part.outputRect), part.colour) <= kSeamTolerance);
}

void tst_EnginePipeline::depthsAndAlpha_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("enhance");
    QTest::newRow("8-bit rgb") << CV_8U << 3 << false;
    QTest::newRow("16-bit rgb upscaled") << CV_16U << 3 << true;
    QTest::newRow("float rgb") << CV_32F << 3 << false;
    QTest::newRow("16-bit grey") << CV_16U << 1 << false;
    QTest::newRow("16-bit two planes") << CV_16U << 2 << false;
}

// Sends one small picture through the engine in several depths and channel counts, first with
// nothing enabled and then with sharpening, and checks that type, size and alpha survive.
void tst_EnginePipeline::depthsAndAlpha() {
    QFETCH(int, depth);
    QFETCH(int, channels);
    QFETCH(bool, enhance);
    const cv::Mat rgb8 = loadRgb8("skimage_coffee.png", cv::Rect(0, 0, 96, 64));
    QVERIFY(!rgb8.empty());
    cv::Mat source = rgb8;
    if (channels < 3)
        cv::cvtColor(rgb8, source, cv::COLOR_RGB2GRAY);
    // The ramp rises by 2 for each column and ends at 190 in the last of the 96 columns, so it
    // fits in 8 bits. Its columns all differ, so a plane that was shifted, filtered or swapped
    // would show.
    if (channels == 2) {
        // The second plane of a two-plane source is a gradient that must come back untouched.
        cv::Mat ramp(source.size(), CV_8U);
        for (int x = 0; x < ramp.cols; ++x)
            ramp.col(x).setTo(x * 2);
        cv::merge(std::vector<cv::Mat>{source.clone(), ramp}, source);
    }
    cv::Mat colour;
    // The 8-bit levels are stretched to the full scale of the tested depth, so that 255 lands on
    // the conversion factor. The picture then looks the same in each row and only its number
    // format changes.
    source.convertTo(colour, CV_MAKETYPE(depth, channels), ImageData::getConversionFactor(depth) / 255.0);
    cv::Mat alpha(colour.size(), depth, cv::Scalar(ImageData::getConversionFactor(depth) / 2));
    alpha(cv::Rect(0, 0, 48, 64)).setTo(ImageData::getConversionFactor(depth));

    // Nothing enabled: the image comes back unchanged.
    cv::Mat alphaOut;
    // An exact match is required for each depth. Even a round trip through another number format
    // that loses the last bit would fail here.
    const cv::Mat same = run(colour, {}, {}, 4096, alpha, &alphaOut);
    QCOMPARE(same.type(), colour.type());
    QCOMPARE(maxDifference(same, colour), 0.0);
    QCOMPARE(maxDifference(alphaOut, alpha), 0.0);

    QVariantMap controls{{"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.5}})}};
    if (enhance)
        controls.insert("Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}}));
    const cv::Mat out = run(colour, controls, {}, 4096, alpha, &alphaOut);
    QCOMPARE(out.type(), colour.type());
    QCOMPARE(alphaOut.type(), alpha.type());
    const int factor = enhance ? 2 : 1;
    // Sharpening may change the first plane only. The one row with two planes has no upscaling, so
    // the planes have equal sizes and can be compared directly.
    if (channels == 2) {
        cv::Mat inPlane, outPlane;
        cv::extractChannel(colour, inPlane, 1);
        cv::extractChannel(out, outPlane, 1);
        QCOMPARE(maxDifference(inPlane, outPlane), 0.0);
    }
    QCOMPARE(out.cols, colour.cols * factor);
    QCOMPARE(alphaOut.size(), out.size());
    // Alpha keeps its two halves: opaque on the left, half on the right.
    const double full = ImageData::getConversionFactor(depth);
    // The patches lie at the far left and far right, well away from the jump in the middle where
    // resampling mixes the two halves. The left one must be exactly opaque, while the right one
    // may be off by one level of 255, as half of the full scale may have been rounded.
    QCOMPARE(cv::mean(alphaOut(cv::Rect(0, 0, 8 * factor, 8)))[0], full);
    QVERIFY(std::abs(cv::mean(alphaOut(cv::Rect(out.cols - 8, 0, 8, 8)))[0] - full / 2) <= full / 255);
    double lo = 0, hi = 0;
    // Sharpening can overshoot at edges. In the float row nothing in the number format stops
    // values below 0 or above full scale, so this shows that the engine itself limits them.
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    QVERIFY(lo >= 0 && hi <= full);
}

void tst_EnginePipeline::outputScale_data() {
    QTest::addColumn<QVariantMap>("enhance");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<double>("scale");
    const QSize photo(4000, 3000);
    // The request for 2 must be ignored while the category is off, which leaves a scale of 1.
    QTest::newRow("disabled") << QVariantMap{{"enabled", false}, {"params", QVariantMap{{"scale", 2.0}}}}
                              << photo << 1.0;
    QTest::newRow("scale 2") << category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}}) << photo
                             << 2.0;
    // With a target width or height the scale follows from that side alone: 5000 / 4000 = 1.25
    // here, and 1999 / 3000 in the next row.
    QTest::newRow("width 5000") << category("Enhance", "CGI", {{"mode", "width"}, {"width", 5000}}) << photo
                                << 1.25;
    QTest::newRow("height 1999") << category("Enhance", "Standard", {{"mode", "height"}, {"height", 1999}})
                                 << photo << 1999.0 / 3000.0;
    // 32000 pixels a side at most: 32000 / 10000.
    QTest::newRow("scale 8 at the side limit")
        << category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 8.0}}) << QSize(10000, 5000) << 3.2;
    // A scale that is too small is raised to 0.5 and not refused.
    QTest::newRow("below the minimum")
        << category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 0.1}}) << photo << 0.5;
}

void tst_EnginePipeline::outputScale() {
    QFETCH(QVariantMap, enhance);
    QFETCH(QSize, image);
    QFETCH(double, scale);
    // Only the settings' arithmetic is tested, so the image is no more than a width and a height.
    QCOMPARE(settingsOf({{"Enhance", enhance}}).outputScale(image.width(), image.height()), scale);
}

void tst_EnginePipeline::subjectOnlySharpening() {
    const cv::Mat image = loadRgb8("skimage_coffee.png", cv::Rect(100, 80, 320, 240));
    QVERIFY(!image.empty());
    EnginePipeline::Context context;
    // The mask is a float plane of the image's size, 1 for the subject and 0 elsewhere. The
    // subject is the left half, with a hard edge at column 160.
    context.subjectMask = cv::Mat::zeros(image.size(), CV_32F);
    context.subjectMask.colRange(0, 160).setTo(1.0);
    const cv::Mat out = run(
        image, {{"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.8}, {"mask", true}})}},
        context);
    QVERIFY(!out.empty());
    // From column 160 on, the pixels must be identical to the input, so the effect may not spread
    // over the mask's edge by even one pixel. The check after it makes sure that the left half was
    // really sharpened; without it, an engine that did nothing would pass.
    QCOMPARE(maxDifference(out.colRange(160, 320), image.colRange(160, 320)), 0.0);
    QVERIFY(maxDifference(out.colRange(0, 160), image.colRange(0, 160)) > 10);
}

void tst_EnginePipeline::badInput_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QVariantMap>("controls");
    QTest::addColumn<QString>("message");
    const QRect ok(0, 0, 16, 16);
    // A width of 0 stands for an image without pixels; otherwise the image is 32 pixels high and
    // as wide as given. The message is a part of the expected error text, and its case matters.
    QTest::newRow("empty image") << 0 << ok << QVariantMap() << "empty";
    // The region starts inside the image but ends at 20 + 16 = 36, beyond the 32 pixels there are.
    QTest::newRow("region outside") << 32 << QRect(20, 20, 16, 16) << QVariantMap() << "outside";
    QTest::newRow("empty region") << 32 << QRect(0, 0, 0, 8) << QVariantMap() << "outside";
    QTest::newRow("unknown model") << 32 << ok << QVariantMap{{"Denoise", category("Denoise", "Magic", {})}}
                                   << "Unknown model";
    QTest::newRow("unknown category")
        << 32 << ok << QVariantMap{{"Colour", category("Colour", "X", {})}} << "Unknown category";
    QTest::newRow("NaN parameter")
        << 32 << ok
        << QVariantMap{{"Sharpen", category("Sharpen", "Sharpen Standard",
                                            {{"lensblur", std::numeric_limits<double>::quiet_NaN()}})}}
        << "Invalid value";
}

void tst_EnginePipeline::badInput() {
    QFETCH(int, width);
    QFETCH(QRect, region);
    QFETCH(QVariantMap, controls);
    QFETCH(QString, message);
    const cv::Mat image = width > 0 ? cv::Mat(32, width, CV_8UC3, cv::Scalar(50, 60, 70)) : cv::Mat();
    ProcessingSettings settings;
    QString error;
    // The controls may be refused when they are read, or the processing may fail later. The test
    // accepts both, and the message check at the end makes sure that it failed for the row's own
    // reason.
    bool failed = !ProcessingSettings::fromControls(controls, settings, error);
    if (!failed) {
        EnginePipeline::Output out;
        failed = EnginePipeline::process(image, cv::Mat(),
                                         cv::Rect(region.x(), region.y(), region.width(), region.height()),
                                         settings, {}, out, error) == EnginePipeline::Result::Failed;
    }
    QVERIFY(failed);
    QVERIFY2(error.contains(message), qPrintable(error));
}

void tst_EnginePipeline::subjectCoverageAndBounds_data() {
    QTest::addColumn<QList<QRect>>("covered");
    QTest::addColumn<double>("coverage");
    QTest::addColumn<QRect>("bounds");
    // On a 200 x 1000 mask (200000 pixels); tall enough to be counted in many row chunks.
    QTest::newRow("nothing") << QList<QRect>{} << 0.0 << QRect();
    QTest::newRow("one pixel") << QList<QRect>{{17, 613, 1, 1}} << 1 / 200000.0 << QRect(17, 613, 1, 1);
    // The box spans both blocks: x runs from 10 to 150 + 30 = 180, a width of 170, and y from 5 to
    // 900 + 40 = 940, a height of 935. The coverage counts only the blocks' own pixels, 1400 of
    // 200000, and not the gap between them.
    QTest::newRow("two blocks far apart") << QList<QRect>{{10, 5, 20, 10}, {150, 900, 30, 40}}
                                          << (200 + 1200) / 200000.0 << QRect(10, 5, 170, 935);
    QTest::newRow("everything") << QList<QRect>{{0, 0, 200, 1000}} << 1.0 << QRect(0, 0, 200, 1000);
}

void tst_EnginePipeline::subjectCoverageAndBounds() {
    QFETCH(QList<QRect>, covered);
    QFETCH(double, coverage);
    QFETCH(QRect, bounds);
    // Values just under one half stay outside the subject.
    cv::Mat mask(1000, 200, CV_32F, cv::Scalar(0.49));
    // A value of exactly 0.5 already belongs to the subject, and float holds it without rounding,
    // so together with the 0.49 around it this pins the threshold from both sides.
    for (const QRect &r : covered)
        mask(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(0.5);
    QCOMPARE(SubjectMasker::coverage(mask), coverage);
    const cv::Rect box = SubjectMasker::boundingBox(mask);
    QCOMPARE(QRect(box.x, box.y, box.width, box.height), bounds);
}

void tst_EnginePipeline::noiseEstimate() {
    const cv::Mat clean = loadRgb8("skimage_coffee.png");
    QVERIFY(!clean.empty());
    cv::Mat c, n;
    clean.convertTo(c, CV_32F, 1 / 255.0);
    withNoise(clean, 10).convertTo(n, CV_32F, 1 / 255.0);
    // Both calls write their chroma estimate to the same variable because only the luminance is
    // checked.
    double cleanLuma = 0, noisyLuma = 0, chroma = 0;
    ImageAnalysis::noiseLevels(c, cleanLuma, chroma);
    ImageAnalysis::noiseLevels(n, noisyLuma, chroma);
    // Independent noise of sigma 10 per channel gives the luminance (0.299, 0.587, 0.114)
    // sigma 10 * sqrt(0.299^2 + 0.587^2 + 0.114^2) = 6.68.
    constexpr double kLumaSigma = 6.68;
    constexpr double kEstimateTolerance = 1.5;
    // The accepted range is 5.18 to 8.18. The clean photograph has fine texture that can pass for
    // noise, so its estimate need not be 0, only clearly lower.
    QVERIFY2(std::abs(noisyLuma - kLumaSigma) <= kEstimateTolerance, qPrintable(QString::number(noisyLuma)));
    QVERIFY2(cleanLuma < 2.5, qPrintable(QString::number(cleanLuma)));
}

void tst_EnginePipeline::noiseOfPureNoise_data() {
    QTest::addColumn<double>("sigma");
    QTest::newRow("sigma 2") << 2.0;
    QTest::newRow("sigma 5") << 5.0;
    QTest::newRow("sigma 10") << 10.0;
}

// The plane is a middle grey of 0.5 with noise scaled to the 0..1 range, while the estimate is
// expected in levels of 255. The black part is a quarter of the pixels. If the variance were
// averaged over it too, the result would be sqrt(0.75) = 0.87 of sigma, outside the tenth allowed.
void tst_EnginePipeline::noiseOfPureNoise() {
    QFETCH(double, sigma);
    cv::Mat plane(300, 400, CV_32F);
    cv::RNG rng(5);
    rng.fill(plane, cv::RNG::NORMAL, 0.5, sigma / 255.0);
    // A flat grey with noise, plus clipped black that holds no noise and must not count.
    plane(cv::Rect(0, 0, 100, 300)).setTo(0.0);
    constexpr double kRelativeTolerance = 0.1;
    const double estimate = ImageAnalysis::noiseSigma(plane);
    QVERIFY2(std::abs(estimate - sigma) <= kRelativeTolerance * sigma, qPrintable(QString::number(estimate)));
}

void tst_EnginePipeline::facesFoundInPortrait() {
    const cv::Mat portrait = loadRgb8("skimage_astronaut_portrait.png");
    QVERIFY(!portrait.empty());
    cv::Mat f;
    portrait.convertTo(f, CV_32F, 1 / 255.0);
    QString error;
    const std::vector<cv::Rect> faces = ImageAnalysis::detectFaces(f, error);
    // The error text tells a detection that couldn't run from one that found no face; both could
    // return an empty list.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // This must come before faces[0] is read, since QCOMPARE leaves the test when the list has
    // another length.
    QCOMPARE(int(faces.size()), 1);
    // The astronaut's face lies in the upper half, right of the centre line.
    const cv::Point centre = (faces[0].tl() + faces[0].br()) / 2;
    QVERIFY2(centre.y < 256 && centre.x > 128 && centre.x < 384,
             qPrintable(QString("%1,%2").arg(centre.x).arg(centre.y)));
}

// The detector's levels are searched side by side: the faces are those of one detection over
// all levels, with its grouping, and a face of every size is found once, in its place.
void tst_EnginePipeline::facesOfEverySizeFound() {
    const cv::Mat portrait = loadRgb8("skimage_astronaut_portrait.png");
    QVERIFY(!portrait.empty());
    // Every face is larger than the smallest the detector looks for (a twentieth of the side).
    const cv::Rect tiles[] = {
        {0, 0, 512, 512}, {520, 0, 420, 420}, {0, 520, 370, 370}, {380, 520, 300, 300}, {690, 520, 270, 270}};
    cv::Mat montage(900, 1024, CV_8UC3, cv::Scalar::all(128));
    for (const cv::Rect &tile : tiles) {
        // This is a window into the montage and not a copy. Its size and type already fit the
        // result, so resize writes straight into the montage; with another size or type it would
        // allocate a new matrix and leave the montage grey.
        cv::Mat place = montage(tile);
        cv::resize(portrait, place, tile.size(), 0, 0, cv::INTER_AREA);
    }
    cv::Mat f;
    montage.convertTo(f, CV_32F, 1 / 255.0);
    QString error;
    std::vector<cv::Rect> faces = ImageAnalysis::detectFaces(f, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // One detection of the same picture, as OpenCV makes it.
    cv::Mat g, g8;
    // The reference must prepare the picture as the library is expected to: grey, 8 bits,
    // equalised histogram. A change to that preparation in detectFaces has to be repeated here, or
    // the lists drift apart.
    cv::cvtColor(f, g, cv::COLOR_RGB2GRAY);
    g.convertTo(g8, CV_8U, 255.0);
    cv::equalizeHist(g8, g8);
    cv::CascadeClassifier detector;
    QVERIFY(detector.load(
        QFile::encodeName(ImageAnalysis::cascadeDirectory() + "/haarcascade_frontalface_default.xml")
            .toStdString()));
    // For the montage of 1024 x 900 this is 900 / 20 = 45 pixels; the lower limit of 24 matters
    // only for pictures whose shorter side is under 480.
    const int minSide = std::max(24, std::min(g8.cols, g8.rows) / 20);
    std::vector<cv::Rect> once;
    // A step of 1.1 between sizes and at least 5 neighbouring hits for a face. Both numbers decide
    // which boxes survive the grouping, so the exact comparison below depends on them.
    detector.detectMultiScale(g8, once, 1.1, 5, 0, cv::Size(minSide, minSide));
    // Orders boxes by all four of their numbers. The order in which faces are found carries no
    // meaning, and after sorting, equal sets of boxes compare equal.
    const auto order = [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    };
    std::sort(faces.begin(), faces.end(), order);
    std::sort(once.begin(), once.end(), order);
    QCOMPARE(faces, once);

    QCOMPARE(int(faces.size()), int(std::size(tiles)));
    for (const cv::Rect &tile : tiles) {
        // A face belongs to the tile that holds its centre. The width condition rejects a box
        // larger than the portrait it should lie in. The tiles don't overlap, so one face in each
        // of them and five in total leave no room for a stray find.
        const int found = int(std::count_if(faces.begin(), faces.end(), [&](const cv::Rect &face) {
            return tile.contains((face.tl() + face.br()) / 2) && face.width < tile.width;
        }));
        QVERIFY2(found == 1,
                 qPrintable(QString("%1 faces in the tile at %2,%3").arg(found).arg(tile.x).arg(tile.y)));
    }
}

void tst_EnginePipeline::superpixelLabelsAndBounds() {
    const cv::Mat rgb8 = loadRgb8("skimage_coffee.png");
    QVERIFY(!rgb8.empty());
    cv::Mat small;
    cv::resize(rgb8, small, cv::Size(300, 200), 0, 0, cv::INTER_AREA);
    small.convertTo(small, CV_32F, 1 / 255.0);
    int previous = 0;
    // The brush values rise, and the number of superpixels must rise strictly with them. Starting
    // from 0, the first round also requires at least one superpixel.
    for (double brush : {0.125, 0.25, 1.0}) {
        // The superpixels are computed on the small picture of 300 x 200, but the labels come back
        // at the photograph's full size.
        const SuperpixelMap::Result r = SuperpixelMap::compute(small, rgb8.size(), brush);
        QCOMPARE(r.labels.size(), rgb8.size());
        QCOMPARE(r.labels.type(), CV_16UC1);
        double hi = 0;
        cv::minMaxLoc(r.labels, nullptr, &hi);
        // Labels count from 0 and serve as indexes into bounds, so the highest label must be the
        // last index. A longer or shorter list would mean that labels and bounds no longer belong
        // together.
        QCOMPARE(int(hi) + 1, int(r.bounds.size()));
        // The labels are unsigned, but this limit lets them fit into a signed 16-bit number as
        // well.
        QVERIFY(r.bounds.size() < 32768);
        QVERIFY2(r.bounds.size() > previous, "a smaller brush value makes larger superpixels");
        previous = int(r.bounds.size());
        // Every pixel lies inside the bounds of its label.
        for (int y = 0; y < r.labels.rows; y += 7) {
            for (int x = 0; x < r.labels.cols; x += 5) {
                // Reading with quint16 relies on the type check above. The four numbers are left,
                // top, width and height, with the right and bottom ends exclusive. The loops look
                // at a grid of pixels, each seventh row and fifth column, to keep the test quick.
                const QList<int> &b = r.bounds[r.labels.at<quint16>(y, x)];
                QVERIFY(x >= b[0] && y >= b[1] && x < b[0] + b[2] && y < b[1] + b[3]);
            }
        }
    }
}

// Starts the tests with a QCoreApplication, so they need no display. The .moc file has to be
// included after the class because a class with Q_OBJECT in a source file has no header for moc to
// process.
QTEST_GUILESS_MAIN(tst_EnginePipeline)
#include "tst_enginepipeline.moc"
