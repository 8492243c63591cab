/*
 * Exercises a TEngineController from outside: a test builds an image map, sends a request, and
 * reads the answer from signal spies and from the engine's own properties. Requests are worked on
 * behind the caller's back and answered through the event loop, so a spy has to exist before its
 * request is sent and the test has to wait before it reads. Requests of one kind replace each
 * other while those of different kinds are answered in order, which the helpers use to prove that
 * no second answer follows. Stroke handling is checked on a TSuperpixelSelection, both alone and
 * with its strokes fed back into the engine's masks. Expected values come from the photographs,
 * from direct calls of the analysis functions, or from small images whose result can be worked out
 * by hand.
 */
#include "enginepipeline.h"
#include "imageanalysis.h"
#include "modelinfo.h"
#include "subjectmasker.h"
#include "tenginecontroller.h"
#include "tsuperpixelselection.h"

#include <softphotograph.h>
#include <testfixtures.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>

namespace {

// Limit in milliseconds for one wait, not for a whole test. A wait ends as soon as its signal
// arrives, so the full 20 seconds pass only when an answer is missing.
constexpr int kWaitMs = 20000;

// Builds the map that the engine takes as input, with the uid standing in for the file path too.
// An empty matrix becomes a null pointer under "image", which is a different case from an
// ImageData without pixels; badInput_data covers both.
QVariantMap imageMap(const QString &uid, const cv::Mat &rgb8) {
    // The clone gives the engine pixels of its own, so a test may go on using or changing its
    // matrix while the worker reads.
    auto image =
        rgb8.empty() ? std::shared_ptr<ImageData>() : std::make_shared<ImageData>(rgb8.clone(), cv::Mat());
    return {{"uid", uid}, {"filepath", uid}, {"image", QVariant::fromValue(image)}};
}

// Gives an empty matrix when the file cannot be read, which callers check before use. IMREAD_COLOR
// turns whatever the file holds into three channels of 8 bits, so TIFF and JPEG fixtures compare
// alike. The crop has to lie inside the picture, or OpenCV throws.
cv::Mat loadRgb8(const QString &name, const cv::Rect &crop = cv::Rect()) {
    cv::Mat bgr = cv::imread(TestFixtures::path("images/" + name).toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return bgr;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // A bare rgb(crop) would be a view with the full picture's row stride that keeps all its
    // pixels in memory; the clone is a compact matrix of the crop's size.
    return crop.empty() ? rgb : rgb(crop).clone();
}

// A fixed 320 x 240 cut, columns 100 to 419 and rows 80 to 319 of the picture. Regions and
// expected sizes in several tests are written for exactly these dimensions.
cv::Mat coffee() {
    return loadRgb8("skimage_coffee.png", cv::Rect(100, 80, 320, 240));
}

// One entry of the controls map. The caller uses the same name as the map key, so the category is
// stated twice and the two have to agree. With enabled false the entry stays in the map but asks
// for no work.
QVariantMap category(const QString &name, const QString &model, const QVariantMap &params,
                     bool enabled = true) {
    return {{"category", name}, {"model", model}, {"enabled", enabled}, {"params", params}};
}

/// Writes blurred, restored and sharp side by side into the build's screenshots folder, for
/// review of edges and flat areas.
bool saveSideBySide(const QString &name, const cv::Mat &soft, const cv::Mat &ours, const cv::Mat &sharp) {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    cv::Mat row, bgr;
    // The three matrices need the same height and type, otherwise hconcat throws; they have them
    // because all derive from one photograph at scale 1.
    cv::hconcat(std::vector<cv::Mat>{soft, ours, sharp}, row);
    cv::cvtColor(row, bgr, cv::COLOR_RGB2BGR);
    // The folder is created first because imwrite does not create it; mkpath also succeeds when it
    // exists already.
    return QDir().mkpath(dir) && cv::imwrite(QFile::encodeName(dir + "/" + name).toStdString(), bgr);
}

/// Autopilot's settings for an image, faces not looked for; empty when it did not answer.
QVariantMap autoPilotSettings(TEngineController &engine, const QVariantMap &input) {
    // The spy is connected before the request so that no answer can slip by. Its wait() counts
    // only signals that arrive during the wait, which works because the answer is delivered
    // through the event loop and not from inside autoPilot().
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    engine.autoPilot(input);
    if (!finished.wait(kWaitMs))
        return {};
    // Argument 0 of the signal is the uid of the analysed image and argument 1 the settings, in
    // the same form that startProc takes as controls.
    return finished.first().at(1).toMap();
}

/// The whole image processed with the given controls; empty when no result came.
cv::Mat processedWith(TEngineController &engine, const QVariantMap &input, const QVariantMap &controls) {
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    // A null rectangle asks for the whole image; autoPilotMotionBlur confirms that it is reported
    // back as the full 360 x 280.
    engine.startProc(input, QRect(), controls);
    if (!results.wait(kWaitMs))
        return cv::Mat();
    // The signal only says that something changed, so the pixels are fetched from procResult(). A
    // result without an image gives an empty matrix, just as a timeout does.
    const auto out = engine.procResult().value("image").value<std::shared_ptr<ImageData>>();
    return out ? out->mat() : cv::Mat();
}

/// The request kinds a test sends to learn that the worker is done with earlier work; a test
/// takes one other than the kind it checks, since a newer request of a kind drops the older.
enum class Barrier { Superpixels, AutoPilot };

/// Waits until the worker has done everything sent to it before: it works one request at a
/// time and its answers arrive in order, so any answer still to come from earlier work has
/// arrived once the barrier request is answered. False when that answer did not come.
bool drainWorker(TEngineController &engine, Barrier barrier = Barrier::Superpixels) {
    // Only 64 pixels, so the barrier costs next to nothing, and an image of its own, so it is
    // answered even when the test's own input is one that has to fail.
    const cv::Mat tiny(8, 8, CV_16UC3, cv::Scalar(1000, 20000, 40000));
    const QVariantMap input{{"uid", "barrier"},
                            {"image", QVariant::fromValue(std::make_shared<ImageData>(tiny, cv::Mat()))}};
    if (barrier == Barrier::AutoPilot) {
        // This spy cannot tell the barrier's answer from an earlier one of the same kind that is
        // still on its way. That is a second reason for choosing a kind the test is not checking:
        // the wait would otherwise end too early.
        QSignalSpy done(&engine, &TEngineController::autoPilotFinished);
        engine.autoPilot(input);
        return done.wait(kWaitMs);
    }
    QSignalSpy done(&engine, &TEngineController::superpixelsGenerated);
    engine.generateSuperpixels(input, 0.25);
    return done.wait(kWaitMs);
}

/// Waits until one answer (result or error) arrived and any stray one would have followed it;
/// -1 when no answer came or the worker did not finish.
int answers(TEngineController &engine, QSignalSpy &results, QSignalSpy &errors,
            Barrier barrier = Barrier::Superpixels) {
    // qWaitFor looks at the counts before it waits, so an answer that has come in already is
    // accepted, where a spy's wait() would look for a further one. If nothing arrives, the barrier
    // is not sent and the call returns after a single timeout.
    if (!QTest::qWaitFor([&] { return results.count() + errors.count() > 0; }, kWaitMs) ||
        !drainWorker(engine, barrier))
        return -1;
    // Counted again after the drain: 1 means exactly one answer, 2 that a stray one followed, for
    // example a result from a request that should have been dropped.
    return int(results.count() + errors.count());
}

} // namespace

// Qt Test calls the private slots in turn, and a slot ending in _data supplies the rows for the
// slot of the same name without the ending. The class has no members: engines and selections are
// local to a test, so nothing carries over from one test or row to the next.
class tst_TEngineController : public QObject {
    Q_OBJECT
private slots:
    void modelDescription();
    void oneAnswerPerRegion_data();
    void oneAnswerPerRegion();
    void croppedImageWithAlpha();
    void newerRequestDropsOlder();
    void cancelStopsWork();
    void releaseLetsGoOfImages();
    void badInput_data();
    void badInput();
    void autoPilotRefusesMissingImage();
    void tinyImagesAnswered_data();
    void tinyImagesAnswered();
    void autoPilotNoise();
    void autoPilotFindsFaces();
    void autoPilotAnalysesSideBySide_data();
    void autoPilotAnalysesSideBySide();
    void newerAutoPilotDropsOlder();
    void autoPilotMotionBlur();
    void autoPilotRestoresSoftPhotographs_data();
    void autoPilotRestoresSoftPhotographs();
    void autoPilotSparesSharpPhotographs_data();
    void autoPilotSparesSharpPhotographs();
    void masksAndStrokes();
    void maskAndSuperpixelFailuresReported_data();
    void maskAndSuperpixelFailuresReported();
    void strokeModes_data();
    void strokeModes();
    void portraitSubjectMask();
    void qmlDeclaration();
    void findingsOnPhotographs_data();
    void findingsOnPhotographs();
};

void tst_TEngineController::modelDescription() {
    TEngineController engine;
    const QVariantMap info = engine.modelParamInfo();
    QCOMPARE(info, ModelInfo::modelParamInfo());
    // The keys of a QVariantMap come out sorted, so these lists can be compared exactly, and a
    // category or model that is added or renamed has to be entered here as well.
    QCOMPARE(info.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    QCOMPARE(info.value("RAW").toMap().keys(), (QStringList{"Linear RAW", "RAW", "RAW Strong"}));
    QCOMPARE(info.value("Denoise").toMap().keys(), (QStringList{"Low Light", "Severe Noise"}));
    QCOMPARE(info.value("Sharpen").toMap().keys(), (QStringList{"Sharpen Motionblur", "Sharpen Standard"}));
    for (const QString &c : info.keys()) {
        const QVariantMap models = info.value(c).toMap();
        for (const QString &m : models.keys()) {
            // A level missing anywhere on the path model, "gui", "parameters" reads as an empty
            // map instead of failing, so the check for emptiness that follows catches a break at
            // each of them.
            const QVariantMap params =
                models.value(m).toMap().value("gui").toMap().value("parameters").toMap();
            QVERIFY2(!params.isEmpty(), qPrintable(c + "/" + m));
            if (c == "RAW" || c == "Denoise")
                QVERIFY(params.contains("auto"));
            for (const QString &p : params.keys()) {
                const QVariantMap entry = params.value(p).toMap();
                QVERIFY2(entry.contains("default"), qPrintable(c + "/" + m + "/" + p));
                // The default is checked against 0 to 1 only for parameters whose maximum is 1.
                // Those with another maximum, or with none, which reads as 0, are only required to
                // have a default.
                if (entry.value("max").toDouble() == 1.0) {
                    const double d = entry.value("default").toDouble();
                    QVERIFY(d >= 0 && d <= 1);
                }
            }
        }
    }
    const QVariantMap enhance = info.value("Enhance")
                                    .toMap()
                                    .value("Standard")
                                    .toMap()
                                    .value("gui")
                                    .toMap()
                                    .value("parameters")
                                    .toMap();
    QCOMPARE(enhance.value("scale").toMap().value("default").toDouble(), 1.0);
    for (const char *key : {"mode", "width", "height"})
        QVERIFY(enhance.contains(key));
    QVERIFY(ModelInfo::parameters("Face Recovery", ModelInfo::models("Face Recovery").first())
                .contains("selectedFaces"));
}

void tst_TEngineController::oneAnswerPerRegion_data() {
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("outputSize");
    QTest::newRow("preview") << false << 1.0 << QSize(64, 48);
    QTest::newRow("export") << true << 1.0 << QSize(64, 48);
    // Twice 64 x 48 gives 128 x 96, while the region reported back stays in input pixels.
    QTest::newRow("enhance scale 2") << false << 2.0 << QSize(128, 96);
}

void tst_TEngineController::oneAnswerPerRegion() {
    QFETCH(bool, exporting);
    QFETCH(double, scale);
    QFETCH(QSize, outputSize);
    TEngineController engine;
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    QSignalSpy errors(&engine, &TEngineController::procError);
    engine.setInputImage(imageMap("coffee", coffee()));
    engine.setExporting(exporting);
    // At scale 1 the Enhance entry is present but disabled, and the result has to report a scale
    // of 1.0 all the same; at scale 2 it is enabled and doubles the output.
    engine.setParams(
        {{"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.4}})},
         {"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", scale}}, scale != 1)}});
    // Offset and size differ in both directions, so a swap of x and y or of width and height would
    // show in the reported region.
    const QRect region(10, 20, 64, 48);
    engine.procRequest(region);
    QCOMPARE(answers(engine, results, errors), 1);
    QCOMPARE(results.count(), 1);
    const QVariantMap result = engine.procResult();
    QCOMPARE(result.value("requestRoi").toRect(), region);
    QCOMPARE(result.value("export").toBool(), exporting);
    QCOMPARE(result.value("scale").toDouble(), scale);
    QVERIFY(result.value("error").toString().isEmpty());
    const auto image = result.value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(image);
    QCOMPARE(image->size(), outputSize);
    // Progress has to stand at its end value once the answer is there, not at some last step
    // before it.
    QCOMPARE(engine.progress(), 1.0);
}

void tst_TEngineController::croppedImageWithAlpha() {
    // A 16-bit image with alpha whose crop rectangle leaves 200 x 150 of 320 x 240, as the
    // reader delivers cropped files; full-image processing covers the crop only.
    cv::Mat colour;
    // 257 is 65535 / 255, so 0 stays 0 and 255 becomes 65535, the full 16-bit range.
    coffee().convertTo(colour, CV_16UC3, 257.0);
    cv::Mat alpha(colour.size(), CV_16UC1, cv::Scalar(65535));
    // The left 160 of 320 columns become nearly transparent and the rest stays opaque, which
    // leaves an edge in the alpha whose place can be followed through crop and enlargement.
    alpha(cv::Rect(0, 0, 160, 240)).setTo(1000);
    auto image = std::make_shared<ImageData>(colour, alpha);
    image->crop(cv::Rect(60, 40, 200, 150));
    QCOMPARE(image->size(), QSize(200, 150));
    const QVariantMap input{{"uid", "cropped"}, {"image", QVariant::fromValue(image)}};

    TEngineController engine;
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    engine.startProc(input, image->roi(),
                     {{"Denoise", category("Denoise", "Low Light", {})},
                      {"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}})}});
    QVERIFY(results.wait(kWaitMs));
    // The region is counted from the crop's corner, not from the uncropped image: it starts at 0,
    // 0 and not at 60, 40.
    QCOMPARE(engine.procResult().value("requestRoi").toRect(), QRect(0, 0, 200, 150));
    const auto out = engine.procResult().value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(out);
    QCOMPARE(out->size(), QSize(400, 300));
    QCOMPARE(out->mat().type(), CV_16UC3);
    QVERIFY(out->hasAlpha());
    // The crop starts at column 60: its first 100 columns are the translucent part.
    QCOMPARE(int(out->alphaMat().at<quint16>(150, 10)), 1000);
    // Output column 390 is column 195 of the crop at scale 2, and 195 + 60 = 255 in the full
    // image, right of the edge at 160 and so opaque. Column 10, by the same sum, is 5 + 60 = 65
    // and translucent. The edge itself falls on output column 200.
    QCOMPARE(int(out->alphaMat().at<quint16>(150, 390)), 65535);
}

void tst_TEngineController::newerRequestDropsOlder() {
    TEngineController engine;
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    QSignalSpy errors(&engine, &TEngineController::procError);
    engine.setInputImage(imageMap("coffee", coffee()));
    engine.setParams({{"Denoise", category("Denoise", "Low Light", {})}});
    // The two requests follow each other without a return to the event loop, and the first covers
    // the whole image, so the small one overtakes it. Their different sizes show afterwards which
    // of them was answered.
    engine.procRequest(QRect(0, 0, 320, 240));
    engine.procRequest(QRect(0, 0, 32, 32));
    QCOMPARE(answers(engine, results, errors), 1);
    QCOMPARE(engine.procResult().value("requestRoi").toRect(), QRect(0, 0, 32, 32));
}

void tst_TEngineController::cancelStopsWork() {
    TEngineController engine;
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    QSignalSpy canceled(&engine, &TEngineController::canceled);
    engine.setInputImage(imageMap("coffee", coffee()));
    engine.setParams({{"Denoise", category("Denoise", "Severe Noise", {})}});
    engine.procRequest(QRect(0, 0, 320, 240));
    engine.cancelProc();
    // Read straight after the call without a wait, so canceled has to be emitted from inside
    // cancelProc() and not by the worker later.
    QCOMPARE(canceled.count(), 1);
    // Without the barrier, a count of 0 results would only show that the canceled work had not
    // answered yet.
    QVERIFY(drainWorker(engine));
    QCOMPARE(results.count(), 0);
    // Nothing is running any more, so a second cancel must stay silent.
    engine.cancelProc();
    QCOMPARE(canceled.count(), 1);
}

void tst_TEngineController::releaseLetsGoOfImages() {
    // After Autopilot and processing the engine holds the input (in its analysis too) and the
    // result; once released, only the caller's references keep them.
    auto input = std::make_shared<ImageData>(coffee(), cv::Mat());
    // Copies of a QVariantMap share their contents until one is changed, so an unchanged copy of
    // data inside the engine does not raise the use count. The count therefore shows pointers the
    // engine took out of the map, and the map itself is checked through inputImage().
    const QVariantMap data{{"uid", "coffee"}, {"filepath", "coffee"}, {"image", QVariant::fromValue(input)}};
    TEngineController engine;
    QSignalSpy analysed(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    engine.setInputImage(data);
    engine.autoPilot(data);
    QVERIFY(analysed.wait(kWaitMs));
    engine.startProc(data, input->roi(), {{"Denoise", category("Denoise", "Low Light", {})}});
    QVERIFY(results.wait(kWaitMs));
    // A weak pointer watches the result without keeping it alive; a shared one here would make the
    // later check for expiry fail however well the engine lets go.
    std::weak_ptr<ImageData> result = engine.procResult().value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(!result.expired());
    // Here, in data, and in the engine.
    QVERIFY(input.use_count() > 2);

    engine.releaseImages();
    QVERIFY(engine.inputImage().isEmpty());
    QVERIFY(engine.procResult().isEmpty());
    // The worker may still be returning from the work that answered.
    QTRY_VERIFY_WITH_TIMEOUT(result.expired(), kWaitMs);
    // Back to the two owners outside the engine: input and the map in data.
    QTRY_COMPARE_WITH_TIMEOUT(input.use_count(), 2L, kWaitMs);
    // Emptying procResult() on release must not be announced as a new result.
    QCOMPARE(results.count(), 1);
}

void tst_TEngineController::badInput_data() {
    QTest::addColumn<QVariantMap>("input");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QVariantMap>("controls");
    const cv::Mat image(32, 32, CV_8UC3, cv::Scalar(40, 80, 120));
    const QRect ok(0, 0, 16, 16);
    // The first row has a null pointer under "image", the next one an ImageData object without
    // pixels, two states that the engine has to refuse separately.
    QTest::newRow("null image") << imageMap("null", cv::Mat()) << ok << QVariantMap();
    QTest::newRow("empty image") << QVariantMap{{"uid", "e"},
                                                {"image", QVariant::fromValue(std::make_shared<ImageData>())}}
                                 << ok << QVariantMap();
    // Columns 24 to 39 are asked of an image 32 wide. The region overlaps the image, but a partly
    // covered one is refused and not cut to fit.
    QTest::newRow("region outside") << imageMap("a", image) << QRect(24, 0, 16, 16) << QVariantMap();
    QTest::newRow("unknown model") << imageMap("a", image) << ok
                                   << QVariantMap{{"RAW", category("RAW", "Gone", {})}};
    QTest::newRow("unknown category")
        << imageMap("a", image) << ok << QVariantMap{{"Paint", category("Paint", "Oil", {})}};
    QTest::newRow("NaN parameter") << imageMap("a", image) << ok
                                   << QVariantMap{{"Denoise",
                                                   category("Denoise", "Low Light", {{"param1", qQNaN()}})}};
}

void tst_TEngineController::badInput() {
    QFETCH(QVariantMap, input);
    QFETCH(QRect, region);
    QFETCH(QVariantMap, controls);
    TEngineController engine;
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    QSignalSpy errors(&engine, &TEngineController::procError);
    engine.setInputImage(input);
    engine.setParams(controls);
    // Announced before the request because the warning is logged during it. Qt Test also fails the
    // test if the announced message never comes, so this checks that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Engine processing failed:"));
    engine.procRequest(region);
    QCOMPARE(answers(engine, results, errors), 1);
    // Together with the single answer above, this means procResultChanged stayed silent. The
    // failure has to be readable in three places: the procError signal, error(), and the "error"
    // entry of procResult().
    QCOMPARE(errors.count(), 1);
    QVERIFY(!engine.error().isEmpty());
    QVERIFY(!engine.procResult().value("error").toString().isEmpty());
}

void tst_TEngineController::autoPilotRefusesMissingImage() {
    TEngineController engine;
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy failed(&engine, &TEngineController::autoPilotFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Autopilot failed:"));
    engine.autoPilot(imageMap("none", cv::Mat()));
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.count(), 1);
    // The failure carries the uid of the refused image and the same text that error() gives, so a
    // listener can tell which image it belongs to.
    QCOMPARE(failed.first().at(0).toString(), QString("none"));
    QCOMPARE(failed.first().at(1).toString(), engine.error());
    QVERIFY(!engine.error().isEmpty());
    // The default barrier asks for superpixels, since an Autopilot barrier would itself emit the
    // autoPilotFinished that must not appear here.
    QVERIFY(drainWorker(engine));
    QCOMPARE(finished.count(), 0);
    QVERIFY(engine.status().isEmpty());
}

void tst_TEngineController::tinyImagesAnswered_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 2") << QSize(2, 1);
    QTest::newRow("8 x 7") << QSize(8, 7);
    // Strips whose reduced copies for the analysis would be empty.
    QTest::newRow("1 x 4000") << QSize(1, 4000);
    QTest::newRow("4000 x 1") << QSize(4000, 1);
    QTest::newRow("2 x 6000") << QSize(2, 6000);
    QTest::newRow("6000 x 2") << QSize(6000, 2);
}

// Images smaller than any filter's reach get an answer to every request, never a crash.
void tst_TEngineController::tinyImagesAnswered() {
    QFETCH(QSize, size);
    // cv::Mat takes rows before columns, so the height comes first, while QSize is width before
    // height.
    const cv::Mat image(size.height(), size.width(), CV_16UC3, cv::Scalar(1000, 20000, 40000));
    const QVariantMap input{{"uid", "tiny"},
                            {"image", QVariant::fromValue(std::make_shared<ImageData>(image, cv::Mat()))}};
    TEngineController engine;
    QSignalSpy autoPilot(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy autoPilotFailures(&engine, &TEngineController::autoPilotFailed);
    QSignalSpy superpixels(&engine, &TEngineController::superpixelsGenerated);
    QSignalSpy masks(&engine, &TEngineController::maskGenerated);
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    // Four requests of four kinds, so none of them drops another. Processing is sent last, and
    // because answers arrive in order its result means that the superpixels and the mask have been
    // answered too; their counts are read below without another wait.
    engine.autoPilot(input);
    engine.generateSuperpixels(input, 0.25);
    engine.editSubjectMask(input, {{"model", "Subject"}, {"sensitivity", 0.5}, {"feathering", 0.2}});
    // The controls combine the awkward cases: filters wider than the image, a face number for a
    // flat image in one colour, and an enlargement. For a strip of 1 x 4000 the expected output is
    // 3 x 12000.
    engine.startProc(
        input, QRect(),
        {{"Denoise", category("Denoise", "Low Light", {})},
         {"Sharpen", category("Sharpen", "Sharpen Motionblur", {{"motionblur", 0.5}})},
         {"Face Recovery", category("Face Recovery", "Face Standard", {{"selectedFaces", QVariantList{0}}})},
         {"Enhance", category("Enhance", "Standard", {{"scale", 3.0}})}});
    QVERIFY(results.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(autoPilot.count() + autoPilotFailures.count(), 1, kWaitMs);
    // The failure text is printed if there is one; value(0) and value(1) fall back to empty when
    // the list is, so building the message is harmless in the passing case.
    QVERIFY2(autoPilotFailures.isEmpty(), qPrintable(autoPilotFailures.value(0).value(1).toString()));
    QCOMPARE(superpixels.count(), 1);
    QCOMPARE(masks.count(), 1);
    QCOMPARE(superpixels.first().at(3).toList().size(), 1);
    const auto out = engine.procResult().value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(out);
    QCOMPARE(out->size(), size * 3);
}

void tst_TEngineController::autoPilotNoise() {
    const cv::Mat clean = coffee();
    QVERIFY(!clean.empty());
    cv::Mat noise(clean.size(), CV_32FC3);
    // A fixed seed makes the noise the same on every run, so the decision being tested cannot flip
    // by chance. Its standard deviation is 10 of 255 levels.
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 10);
    cv::Mat f, noisy;
    clean.convertTo(f, CV_32F);
    // The sum is made in floating point because noise can push a value below 0 or above 255; the
    // conversion to 8 bits then clamps it and does not wrap around.
    cv::Mat(f + noise).convertTo(noisy, CV_8U);

    TEngineController engine;
    engine.setFaceDetection(false);
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy problems(&engine, &TEngineController::autoProblemsUpdated);
    // Gives the settings for one image, or an empty map when no answer came or it carried another
    // uid. The spy is cleared first because first() would otherwise return the answer of an
    // earlier run.
    auto run = [&](const QString &uid, const cv::Mat &m) {
        finished.clear();
        engine.autoPilot(imageMap(uid, m));
        if (!finished.wait(kWaitMs))
            return QVariantMap();
        if (finished.first().at(0).toString() != uid)
            return QVariantMap();
        return finished.first().at(1).toMap();
    };
    const QVariantMap cleanSettings = run("clean", clean);
    QVERIFY(!cleanSettings.isEmpty());
    QVERIFY(!cleanSettings.value("Denoise").toMap().value("enabled").toBool());
    const QVariantMap noisySettings = run("noisy", noisy);
    QVERIFY(noisySettings.value("Denoise").toMap().value("enabled").toBool());
    QVERIFY(noisySettings.value("Denoise").toMap().value("params").toMap().value("auto").toBool());
    // The same pixels under another uid have to give equal settings, so neither the name nor the
    // analysis before may have an influence.
    QCOMPARE(run("noisy again", noisy), noisySettings);

    // The last report is the one to read, as reports may come more than once while the three runs
    // are analysed; it belongs to the noisy image.
    const QVariantMap last = problems.last().at(1).toMap();
    for (const char *key :
         {"rawImage", "salientRatio", "existSalient", "faceCount", "noise_level", "blur_level",
          "denoise_status", "isLumaNoise", "sharpen_status", "viewportCenter"})
        QVERIFY2(last.contains(key), key);
    // Here -1 means that faces were not looked for. A search that finds none reports 0, as in
    // findingsOnPhotographs.
    QCOMPARE(last.value("faceCount").toInt(), -1);
    QVERIFY(last.value("denoise_status").toBool());
}

void tst_TEngineController::autoPilotFindsFaces() {
    const cv::Mat portrait = loadRgb8("skimage_astronaut_portrait.png");
    QVERIFY(!portrait.empty());
    TEngineController engine;
    engine.setFaceDetection(false);
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy problems(&engine, &TEngineController::autoProblemsUpdated);
    // Detection is switched off on the engine and on in the options of this request, so the face
    // found below shows that the option wins over the engine's setting.
    engine.autoPilot(imageMap("astronaut", portrait), {{"faceDetectionEnabled", true}});
    QVERIFY(finished.wait(kWaitMs));
    const QVariantMap faces = finished.first().at(1).toMap().value("Face Recovery").toMap();
    QVERIFY(faces.value("enabled").toBool());
    // Faces are selected by their index in the detected list, so the only face is number 0.
    QCOMPARE(faces.value("params").toMap().value("selectedFaces").toList(), QVariantList{0});
    const QVariantMap last = problems.last().at(1).toMap();
    QCOMPARE(last.value("faceCount").toInt(), 1);
    QCOMPARE(last.value("faceLandmarks").toList().size(), 1);
}

void tst_TEngineController::autoPilotAnalysesSideBySide_data() {
    QTest::addColumn<QString>("model");
    // The segmentation runs beside the face detector, or after it where faces seed it.
    QTest::newRow("subject beside faces") << "Subject";
    QTest::newRow("portrait after faces") << "Portrait";
}

// Whatever runs side by side, Autopilot reports what the analyses give one after the other.
void tst_TEngineController::autoPilotAnalysesSideBySide() {
    QFETCH(QString, model);
    const cv::Mat portrait = loadRgb8("skimage_astronaut_portrait.png");
    QVERIFY(!portrait.empty());
    QVERIFY(std::max(portrait.cols, portrait.rows) <= 1024); // the engine analyses it unreduced
    // The expected values are worked out here by calling the analysis functions in sequence. They
    // have to be given what the engine gives them: the same conversion, the same sensitivity of
    // 0.5, and faces for the portrait model only.
    const cv::Mat rgb = EnginePipeline::toRgb(portrait);
    QString error;
    const std::vector<cv::Rect> faces = ImageAnalysis::detectFaces(rgb, error);
    QCOMPARE(int(faces.size()), 1);
    const cv::Mat mask = SubjectMasker::detect(rgb, rgb.size(), model, 0.5,
                                               model == "Portrait" ? faces : std::vector<cv::Rect>());
    const double ratio = SubjectMasker::coverage(mask);
    // An empty mask on both sides would also compare equal, so the reference has to have found
    // something.
    QVERIFY(ratio > 0);
    const cv::Rect box = SubjectMasker::boundingBox(mask);

    QVariantMap settings;
    // Two fresh engines, so that a difference caused by which analysis happens to end first has a
    // chance to show. The first pass stores its settings and the second compares against them.
    for (int run = 0; run < 2; ++run) {
        TEngineController engine;
        engine.setParams({{"subjectSettings", QVariantMap{{"model", model}, {"sensitivity", 0.5}}}});
        QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
        QSignalSpy problems(&engine, &TEngineController::autoProblemsUpdated);
        engine.autoPilot(imageMap("astronaut", portrait), {{"faceDetectionEnabled", true}});
        QVERIFY(finished.wait(kWaitMs));
        const QVariantMap last = problems.last().at(1).toMap();
        QCOMPARE(last.value("salientRatio").toDouble(), ratio);
        // A face is a list of x, y, width and height, and the landmarks are a list of such lists.
        // The explicit QVariant below keeps the face as one element of the outer list.
        const QVariantList face{faces[0].x, faces[0].y, faces[0].width, faces[0].height};
        QCOMPARE(last.value("faceLandmarks").toList(), QVariantList{QVariant(face)});
        // Dividing by 2.0 keeps the half pixel: a box at x 100 with a width of 51 has its centre
        // at 125.5, not 125.
        QCOMPARE(last.value("viewportCenter").toMap(),
                 (QVariantMap{{"x", box.x + box.width / 2.0}, {"y", box.y + box.height / 2.0}}));
        if (run > 0)
            QCOMPARE(finished.first().at(1).toMap(), settings);
        settings = finished.first().at(1).toMap();
    }
}

void tst_TEngineController::newerAutoPilotDropsOlder() {
    TEngineController engine;
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy errors(&engine, &TEngineController::errorChanged);
    // The newer request is made as soon as the first one's analyses are heard to begin. They
    // may have ended by then, but their answer comes after that news, and is dropped.
    QMetaObject::Connection newer;
    newer = connect(&engine, &TEngineController::statusChanged, this, [&] {
        if (engine.status() != QLatin1String("Analysing image"))
            return;
        // The newer request sets the same status again, so the handler has to be gone before it is
        // made or it would go on sending requests.
        disconnect(newer);
        engine.autoPilot(imageMap("coffee", coffee()), {{"faceDetectionEnabled", true}});
    });
    engine.autoPilot(imageMap("astronaut", loadRgb8("skimage_astronaut_portrait.png")),
                     {{"faceDetectionEnabled", true}});
    // Superpixels serve as the barrier, since an Autopilot one would drop the request under test.
    // An errorChanged counts as an answer here, so a failure of the older request would also be
    // noticed.
    QCOMPARE(answers(engine, finished, errors), 1);
    QCOMPARE(finished.first().at(0).toString(), QString("coffee"));
}

void tst_TEngineController::autoPilotMotionBlur() {
    const cv::Mat sharp = loadRgb8("skimage_coffee.png", cv::Rect(100, 60, 360, 280));
    QVERIFY(!sharp.empty());
    cv::Mat blurred;
    // A row of five weights of 1/5 averages five neighbouring pixels horizontally, which is a
    // motion blur 5 pixels long that keeps the brightness. The depth of -1 keeps the result at 8
    // bits.
    cv::filter2D(sharp, blurred, -1, cv::Mat::ones(1, 5, CV_32F) / 5.0f, cv::Point(-1, -1), 0,
                 cv::BORDER_REFLECT_101);
    TEngineController engine;
    engine.setFaceDetection(false);
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    const QVariantMap input = imageMap("blurred", blurred);
    engine.autoPilot(input);
    QVERIFY(finished.wait(kWaitMs));
    QVariantMap sharpen = finished.first().at(1).toMap().value("Sharpen").toMap();
    QCOMPARE(sharpen.value("model").toString(), QString("Sharpen Motionblur"));
    // 5 pixels of the 20 that the fraction 1 stands for.
    constexpr double kLengthTolerance = 0.05;
    // 5 / 20 = 0.25, and the tolerance of 0.05 is one pixel, so lengths from 4 to 6 pixels are
    // accepted.
    QVERIFY(std::abs(sharpen.value("params").toMap().value("motionblur").toDouble() - 0.25) <=
            kLengthTolerance);

    // Switched on by force, so that the restoration is tested even if Autopilot only proposed the
    // model and left it disabled.
    sharpen.insert("enabled", true);
    QSignalSpy results(&engine, &TEngineController::procResultChanged);
    engine.startProc(input, QRect(), {{"Sharpen", sharpen}});
    QVERIFY(results.wait(kWaitMs));
    const auto out = engine.procResult().value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(out);
    QCOMPARE(engine.procResult().value("requestRoi").toRect(), QRect(0, 0, 360, 280));
    // Leaves out 16 pixels on each side, 360 - 32 = 328 and 280 - 32 = 248, because near the
    // border the blur mixed in mirrored pixels that the restoration cannot know.
    const cv::Rect inner(16, 16, 328, 248);
    // A higher PSNR means closer to the sharp original, so the output has to be nearer to it than
    // the blurred input was.
    QVERIFY(cv::PSNR(sharp(inner), out->mat()(inner)) > cv::PSNR(sharp(inner), blurred(inner)));
}

void tst_TEngineController::autoPilotRestoresSoftPhotographs_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("coffee") << "skimage_coffee.png";
    QTest::newRow("portrait") << "skimage_astronaut_portrait.png";
    QTest::newRow("camera TIFF") << "Sony_FD92_DSC03925_camera.tif";
    QTest::newRow("camera JPEG") << "Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg";
}

// Against the photograph before it was blurred, Autopilot's output must come closer than the
// blurred input by a margin, and closer than a plain unsharp mask on most blurs.
void tst_TEngineController::autoPilotRestoresSoftPhotographs() {
    QFETCH(QString, file);
    const cv::Mat sharp = loadRgb8(file);
    QVERIFY(!sharp.empty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct Blur {
        int size;              // of the Gaussian's kernel; negative: a motion blur's length
        double requiredGainDb; // over the blurred input
    };
    // Minus infinity turns the requirement off for the motion blur, as any finite gain is above
    // it. That row still counts towards the wins over the unsharp mask.
    constexpr double kAnyGain = -std::numeric_limits<double>::infinity();
    // With 1.0 required, an input at 30 dB has to come out at 31 dB or better. The widest kernel
    // asks for only 0.3 dB, since more of the detail is lost for good.
    const Blur blurs[] = {{3, 1.0}, {5, 1.0}, {9, 0.3}, {-5, kAnyGain}};
    // Out of the four blurs, so the unsharp mask may be the better one once.
    constexpr int kRequiredWinsOverUnsharp = 3;
    TEngineController engine;
    engine.setFaceDetection(false);
    int wins = 0;
    for (const Blur &blur : blurs) {
        const cv::Mat soft = SoftPhotograph::blurred(sharp, blur.size);
        // The blur size becomes part of the uid, which gives the four versions of a photograph
        // different identities in the one engine they share.
        const QVariantMap input = imageMap(file + QString::number(blur.size), soft);
        // Settings are taken from Autopilot and handed on unchanged, so the test measures the
        // whole path from analysis to output and not a tuned parameter.
        const QVariantMap settings = autoPilotSettings(engine, input);
        QVERIFY(!settings.isEmpty());
        const cv::Mat ours = processedWith(engine, input, settings);
        QVERIFY(!ours.empty());
        const cv::Mat unsharp = SoftPhotograph::unsharpMasked(soft, dir.path());
        QVERIFY2(!unsharp.empty(), "ImageMagick's convert failed");
        const double before = cv::PSNR(sharp, soft);
        const double after = cv::PSNR(sharp, ours);
        const double reference = cv::PSNR(sharp, unsharp);
        const QString row = QString("%1, blur %2: input %3 dB, ours %4 dB, unsharp mask %5 dB")
                                .arg(file)
                                .arg(blur.size)
                                .arg(before, 0, 'f', 2)
                                .arg(after, 0, 'f', 2)
                                .arg(reference, 0, 'f', 2);
        // Logged for passing blurs too, so that the margins can be followed over time and not only
        // when one is missed.
        qInfo().noquote() << row;
        QVERIFY2(after - before >= blur.requiredGainDb, qPrintable(row));
        // The comparison adds 1 or 0. An equal PSNR is not a win.
        wins += after > reference;
        // One picture is saved for each photograph, for the middle blur. The row name goes into
        // the file name with its spaces replaced, so "camera TIFF" becomes
        // restoring-sharpen-camera-TIFF.png.
        if (blur.size == 5)
            QVERIFY(saveSideBySide("restoring-sharpen-" + QString(QTest::currentDataTag()).replace(' ', '-') +
                                       ".png",
                                   soft, ours, sharp));
    }
    QVERIFY2(wins >= kRequiredWinsOverUnsharp, qPrintable(QString::number(wins)));
}

void tst_TEngineController::autoPilotSparesSharpPhotographs_data() {
    // The same photographs as in the restoring test: what has to be sharpened when blurred has to
    // be left alone when it is not, so loosening the detection for one test shows in the other.
    autoPilotRestoresSoftPhotographs_data();
}

// A sharp photograph is not sharpened by default, and when the user asks Autopilot to sharpen
// every blur level it is sharpened so little that it stays what it was.
void tst_TEngineController::autoPilotSparesSharpPhotographs() {
    QFETCH(QString, file);
    const cv::Mat sharp = loadRgb8(file);
    QVERIFY(!sharp.empty());
    TEngineController engine;
    engine.setFaceDetection(false);
    const QVariantMap input = imageMap(file, sharp);
    const QVariantMap byDefault = autoPilotSettings(engine, input);
    QVERIFY(!byDefault.isEmpty());
    // A missing Sharpen entry reads as not enabled as well. The check for an empty map before it
    // is what rules out passing on a timeout.
    QVERIFY(!byDefault.value("Sharpen").toMap().value("enabled").toBool());

    engine.setSharpenBlurs({"low", "medium", "high"});
    const QVariantMap everyLevel = autoPilotSettings(engine, input);
    // This also covers a missing answer, because an empty map would read as not enabled.
    QVERIFY(everyLevel.value("Sharpen").toMap().value("enabled").toBool());
    const cv::Mat out = processedWith(engine, input, everyLevel);
    QVERIFY(!out.empty());
    // Below a third of a level of 255 on average: nothing anyone sees.
    constexpr double kUnchangedDb = 45.0;
    QVERIFY2(cv::PSNR(sharp, out) >= kUnchangedDb, qPrintable(QString::number(cv::PSNR(sharp, out))));
}

void tst_TEngineController::maskAndSuperpixelFailuresReported_data() {
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<double>("brushSize");
    QTest::addColumn<int>("maskFailures");
    QTest::addColumn<int>("superpixelFailures");
    // A mask needs only the image, while superpixels need a usable brush size too, so the second
    // row separates the two failures.
    QTest::newRow("no image fails both") << false << 0.25 << 1 << 1;
    QTest::newRow("bad brush size fails superpixels only") << true << 0.0 << 0 << 1;
}

void tst_TEngineController::maskAndSuperpixelFailuresReported() {
    QFETCH(bool, withImage);
    QFETCH(double, brushSize);
    QFETCH(int, maskFailures);
    QFETCH(int, superpixelFailures);
    const cv::Mat image = withImage ? coffee() : cv::Mat();
    QVERIFY(!withImage || !image.empty());
    const QVariantMap input = imageMap("coffee", image);
    TEngineController engine;
    QSignalSpy masks(&engine, &TEngineController::maskGenerated);
    QSignalSpy maskErrors(&engine, &TEngineController::maskFailed);
    QSignalSpy superpixels(&engine, &TEngineController::superpixelsGenerated);
    QSignalSpy superpixelErrors(&engine, &TEngineController::superpixelsFailed);
    // One ignoreMessage takes up one warning, so the call is made once for each failure expected:
    // twice for the first row, once for the second.
    if (maskFailures + superpixelFailures > 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Engine error:"));
    if (maskFailures + superpixelFailures > 1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Engine error:"));
    engine.editSubjectMask(input, {{"model", "Subject"}, {"sensitivity", 0.5}, {"feathering", 0.2}});
    engine.generateSuperpixels(input, brushSize);
    // Both kinds in use elsewhere are under test here, so Autopilot is the barrier; a superpixel
    // barrier would drop the request whose failure is being counted. The second call finds its
    // answer already there and only checks that no other follows.
    QCOMPARE(answers(engine, masks, maskErrors, Barrier::AutoPilot), 1);
    QCOMPARE(answers(engine, superpixels, superpixelErrors, Barrier::AutoPilot), 1);
    QCOMPARE(maskErrors.count(), maskFailures);
    QCOMPARE(superpixelErrors.count(), superpixelFailures);
    if (superpixelFailures > 0)
        QVERIFY(!engine.error().isEmpty());
}

void tst_TEngineController::masksAndStrokes() {
    const cv::Mat image = coffee();
    const QVariantMap input = imageMap("coffee", image);
    TEngineController engine;
    QSignalSpy superpixels(&engine, &TEngineController::superpixelsGenerated);
    engine.generateSuperpixels(input, 0.25);
    QVERIFY(superpixels.wait(kWaitMs));
    QCOMPARE(superpixels.first().at(0).toString(), QString("coffee"));
    const auto labels = superpixels.first().at(2).value<std::shared_ptr<ImageData>>();
    QVERIFY(labels);
    QCOMPARE(labels->size(), QSize(320, 240));

    TSuperpixelSelection selection;
    QSignalSpy strokes(&selection, &TSuperpixelSelection::addStroke);
    selection.setSuperpixels(labels);
    // Matrix access is row before column and a point is x before y, so (120, 160) here and the
    // point (160, 120) below are the same pixel.
    const qint16 label = qint16(labels->mat().at<quint16>(120, 160));
    selection.startStroke(QPointF(160, 120), false);
    // Leaving the image in mid-stroke sets the hovered index to -1, the value for no superpixel,
    // but takes nothing away from the stroke and adds nothing to it.
    selection.mouseMoved(QPointF(-1, -1));
    QCOMPARE(selection.hoveredIndex(), qint16(-1));
    QCOMPARE(selection.currentStroke(), QSet<qint16>{label});
    selection.endStroke();
    QCOMPARE(strokes.count(), 1);
    QVERIFY(selection.currentStroke().isEmpty());

    QSignalSpy masks(&engine, &TEngineController::maskGenerated);
    // With the model "none" and no feathering the mask can come from the strokes alone, which is
    // what makes the pixel count below exact.
    const QVariantMap settings{{"model", "none"},
                               {"sensitivity", 0.5},
                               {"feathering", 0.0},
                               {"strokes", QVariantList{strokes.first().at(0)}}};
    engine.editSubjectMask(input, settings);
    QVERIFY(masks.wait(kWaitMs));
    // The settings come back with the mask exactly as sent, so a listener can match an answer to
    // its request.
    QCOMPARE(masks.first().at(3).toMap(), settings);
    const auto mask = masks.first().at(1).value<std::shared_ptr<ImageData>>();
    QVERIFY(mask && mask->hasAlpha());
    const cv::Mat alpha = mask->alphaMat();
    const cv::Mat l = labels->mat();
    // The stroked superpixel is inside the mask, every other pixel outside.
    QCOMPARE(cv::countNonZero(alpha >= 32768), cv::countNonZero(l == label));
    QCOMPARE(int(alpha.at<quint16>(120, 160)), 65535);

    // The same superpixel taken away again leaves nothing.
    QVariantMap subtract = strokes.first().at(0).toMap();
    subtract.insert("mode", "sub");
    QVariantMap both = settings;
    both.insert("strokes", QVariantList{strokes.first().at(0), subtract});
    // Cleared before each further request, because first() has to mean the new answer.
    masks.clear();
    engine.editSubjectMask(input, both);
    QVERIFY(masks.wait(kWaitMs));
    QCOMPARE(cv::countNonZero(masks.first().at(1).value<std::shared_ptr<ImageData>>()->alphaMat()), 0);

    // Numbers that are not numbers still give a mask.
    masks.clear();
    // Here only an answer is required, not a particular mask: values that cannot be compared or
    // scaled must not stop the worker. The stroke also leaves out its mode.
    engine.editSubjectMask(
        input,
        {{"model", "Subject"},
         {"sensitivity", qQNaN()},
         {"feathering", qQNaN()},
         {"strokes", QVariantList{QVariantMap{{"brushSize", qQNaN()}, {"indices", QVariantList{0}}}}}});
    QVERIFY(masks.wait(kWaitMs));
}

void tst_TEngineController::strokeModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QString>("strokeMode");
    // The right button inverts the selection's mode for one stroke, so the four combinations of
    // mode and button give each outcome twice.
    QTest::newRow("add") << "add" << false << "add";
    QTest::newRow("add, right button") << "add" << true << "sub";
    QTest::newRow("sub") << "sub" << false << "sub";
    QTest::newRow("sub, right button") << "sub" << true << "add";
    QTest::newRow("unset reads add") << "" << false << "add";
}

void tst_TEngineController::strokeModes() {
    QFETCH(QString, mode);
    QFETCH(bool, invert);
    QFETCH(QString, strokeMode);
    // Four 2 x 2 superpixels: 0 1 on top, 2 3 below.
    cv::Mat labels = (cv::Mat_<quint16>(4, 4) << 0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3);
    TSuperpixelSelection selection;
    QSignalSpy changed(&selection, &TSuperpixelSelection::superpixelsChanged);
    QSignalSpy strokes(&selection, &TSuperpixelSelection::addStroke);
    selection.setSuperpixels(std::make_shared<ImageData>(labels, cv::Mat()));
    // Setting the superpixels announces the change once, before any stroke is made.
    QCOMPARE(changed.count(), 1);
    selection.setMode(mode);
    QCOMPARE(selection.mode(), mode);
    selection.setBrushSize(0.5);
    selection.startStroke(QPointF(0.5, 0.5), invert);
    // Coordinates are cut down to a pixel: (3.9, 3.2) is column 3, row 3, so superpixel 3.
    // Rounding would give column 4, outside the 4 x 4 image.
    selection.mouseMoved(QPointF(3.9, 3.2));
    QCOMPARE(selection.hoveredIndex(), qint16(3));
    // Returns to superpixel 0, which is in the stroke already, to show that it is not listed
    // twice.
    selection.mouseMoved(QPointF(1, 1));
    selection.endStroke();
    QCOMPARE(strokes.count(), 1);
    const QVariantMap stroke = strokes.first().at(0).toMap();
    QCOMPARE(stroke.value("mode").toString(), strokeMode);
    QCOMPARE(stroke.value("brushSize").toDouble(), 0.5);
    // Only the points that were reported count. The straight line from (0.5, 0.5) to (3.9, 3.2)
    // crosses superpixel 1, at about x 2.2 and y 1.85, and that one is not in the list.
    QCOMPARE(stroke.value("indices").toList(), (QVariantList{0, 3}));
    // Moving without a stroke only hovers.
    selection.mouseMoved(QPointF(2, 0));
    // Column 2, row 0 is superpixel 1. It is hovered, but with no stroke open it is not collected.
    QCOMPARE(selection.hoveredIndex(), qint16(1));
    QVERIFY(selection.currentStroke().isEmpty());
    // Ending a stroke that was never started must not emit an empty one.
    selection.endStroke();
    QCOMPARE(strokes.count(), 1);
}

void tst_TEngineController::portraitSubjectMask() {
    const cv::Mat portrait = loadRgb8("skimage_astronaut_portrait.png");
    QVERIFY(!portrait.empty());
    TEngineController engine;
    engine.setOverlayColor(QColor(0, 255, 0));
    QSignalSpy masks(&engine, &TEngineController::maskGenerated);
    QSignalSpy problems(&engine, &TEngineController::autoProblemsUpdated);
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    const QVariantMap input = imageMap("astronaut", portrait);
    engine.autoPilot(input, {{"faceDetectionEnabled", true}});
    QVERIFY(finished.wait(kWaitMs));
    // Without a face both value(0) calls give something empty, so the size check below fails
    // cleanly and the indexing after it is not reached.
    const QVariantList face = problems.last().at(1).toMap().value("faceLandmarks").toList().value(0).toList();
    QCOMPARE(face.size(), 4);
    // The middle of the face box, half its size added to its corner in whole pixels; a portrait
    // mask has to cover this point whatever its outline is.
    const QPoint centre(face[0].toInt() + face[2].toInt() / 2, face[1].toInt() + face[3].toInt() / 2);

    engine.editSubjectMask(
        input,
        {{"model", "Portrait"}, {"sensitivity", 0.5}, {"feathering", 0.5}, {"strokes", QVariantList()}});
    QVERIFY(masks.wait(kWaitMs));
    // Argument 1 is the mask with a hard edge and argument 2 the feathered one; both come with the
    // same signal.
    const auto mask = masks.first().at(1).value<std::shared_ptr<ImageData>>();
    const auto feathered = masks.first().at(2).value<std::shared_ptr<ImageData>>();
    QVERIFY(mask && feathered);
    QCOMPARE(mask->size(), QSize(512, 512));
    // The colour planes carry the overlay colour, green scaled from 255 to 65535, while the shape
    // of the mask is in the alpha.
    QCOMPARE(mask->mat().at<cv::Vec3w>(0, 0), cv::Vec3w(0, 65535, 0));
    QVERIFY(mask->alphaMat().at<quint16>(centre.y(), centre.x()) >= 32768);
    // Feathering leaves values between inside and outside; the hard mask has none.
    const cv::Mat soft = feathered->alphaMat();
    // The limits of 1000 and 64000 keep values close to the ends from passing as a soft edge.
    QVERIFY(cv::countNonZero((soft > 1000) & (soft < 64000)) > 0);
    const cv::Mat hard = mask->alphaMat();
    QCOMPARE(cv::countNonZero((hard > 0) & (hard < 65535)), 0);
}

void tst_TEngineController::findingsOnPhotographs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("faceCount");
    QTest::addColumn<bool>("denoise");
    QTest::addColumn<bool>("sharpen");
    // No row expects sharpening: the noisy photograph in particular must not have its noise taken
    // for blur or for a reason to sharpen.
    QTest::newRow("portrait: a face") << "skimage_astronaut_portrait.png" << 1 << false << false;
    QTest::newRow("noisy compact-camera photograph: noise")
        << "Nikon_P6000_DSCN0010_gps.jpg" << 0 << true << false;
    QTest::newRow("clean sharp photograph: neither") << "skimage_coffee.png" << 0 << false << false;
}

// Every finding the panel words is reported, measured on the photograph itself.
void tst_TEngineController::findingsOnPhotographs() {
    QFETCH(QString, file);
    QFETCH(int, faceCount);
    QFETCH(bool, denoise);
    QFETCH(bool, sharpen);
    const cv::Mat photo = loadRgb8(file);
    QVERIFY(!photo.empty());
    TEngineController engine;
    QSignalSpy finished(&engine, &TEngineController::autoPilotFinished);
    QSignalSpy problems(&engine, &TEngineController::autoProblemsUpdated);
    // Sent without options and without touching the face setting, so the portrait row also shows
    // that faces are looked for by default.
    engine.autoPilot(imageMap(file, photo));
    QVERIFY(finished.wait(kWaitMs));
    const QVariantMap found = problems.last().at(1).toMap();
    for (const char *key :
         {"rawImage", "salientRatio", "existSalient", "faceCount", "selectedFaces", "faceLandmarks",
          "noise_level", "blur_level", "denoise_status", "isLumaNoise", "sharpen_status"})
        QVERIFY2(found.contains(key), key);
    QCOMPARE(found.value("faceCount").toInt(), faceCount);
    // The landmarks list has to agree with the count, which holds for 0 as well, where it has to
    // be there but empty.
    QCOMPARE(found.value("faceLandmarks").toList().size(), faceCount);
    QCOMPARE(found.value("denoise_status").toBool(), denoise);
    QCOMPARE(found.value("sharpen_status").toBool(), sharpen);
}

void tst_TEngineController::qmlDeclaration() {
    QQmlEngine qml;
    QQmlComponent component(&qml);
    // Declares the type the way an application would: extra properties, values for existing ones,
    // and a function that calls an inherited method without a prefix. A renamed property or an
    // unregistered type makes create() return null, and errorString() then says why.
    component.setData(R"(
        import TImageProcessor
        TEngineController {
            property var mask
            property var superpixelsBounds: []
            property var faceLandmarks: []
            property bool needsCentering: true
            faceDetectionEnabled: false
            sharpenBlurs: ["high"]
            deviceId: -1
            function procCurrentRoi() { procRequest(Qt.rect(0, 0, 8, 8)); return true }
        })",
                      QUrl());
    // The caller owns what create() returns. The pointer is declared after the QML engine and so
    // is destroyed before it, which is the order QML objects need.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *engine = qobject_cast<TEngineController *>(object.get());
    QVERIFY(engine);
    QCOMPARE(engine->sharpenBlurs(), QStringList{"high"});
    QVERIFY(!engine->faceDetectionEnabled());
    QVERIFY(object->property("needsCentering").toBool());
    QVERIFY(!engine->modelParamInfo().isEmpty());
    QSignalSpy errors(engine, &TEngineController::procError);
    // No input image was set, so the request must fail. That failure is the proof that the call
    // from the QML function reached the C++ engine.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Engine processing failed:"));
    QVariant ret;
    // A QML function without declared types returns a QVariant, so the return argument has to be
    // given as one for the call to match.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "procCurrentRoi", Q_RETURN_ARG(QVariant, ret)));
    QVERIFY(errors.wait(kWaitMs));
}

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the waits to
// run on. The moc file is included after it because a class with Q_OBJECT defined in a source file
// needs its generated code compiled in the same place.
QTEST_GUILESS_MAIN(tst_TEngineController)
#include "tst_tenginecontroller.moc"
