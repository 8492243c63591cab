#include "enginepipeline.h"
#include "imageanalysis.h"
#include "subjectmasker.h"
#include "tenginecontroller.h"

#include <imagedata.h>
#include <testfixtures.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

// Autopilot's findings on the test photographs: the subject each one holds (its box and the
// share of the image it covers) and the faces in it. The table guards the segmentation's
// method: a cheaper method must find the same subjects here.
class tst_SubjectMasker : public QObject {
    Q_OBJECT

private slots:
    void subjects_data();
    void subjects();
    void findings_data();
    void findings();
    void qmlHandlerHearsTheSubject();
};

namespace {

constexpr int kWaitMs = 60000;
// The side the engine analyses an image at.
constexpr int kAnalysisSide = 1024;
// How far a subject may move before it counts as another one: its box keeps this much of its
// overlap and its share of the image moves by no more than this fraction of itself.
constexpr double kMinBoxOverlap = 0.95;
constexpr double kCoverageTolerance = 0.03;
// Where nothing was found, a few stray pixels at most.
constexpr double kNothingCovered = 1e-3;
// Where the view centres on the subject, as a fraction of the image's diagonal: a subject that
// moves less stays in view.
constexpr double kCentreTolerance = 0.02;

cv::Mat loadRgb8(const QString &name) {
    cv::Mat bgr = cv::imread(TestFixtures::path("images/" + name).toStdString(), cv::IMREAD_COLOR);
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

/// The copy of the image the engine analyses.
cv::Mat analysisCopy(const cv::Mat &rgb8) {
    const double scale = std::min(1.0, double(kAnalysisSide) / std::max(rgb8.cols, rgb8.rows));
    cv::Mat small;
    cv::resize(rgb8, small, cv::Size(), scale, scale, cv::INTER_AREA);
    return EnginePipeline::toRgb(small);
}

double overlap(const cv::Rect &a, const cv::Rect &b) {
    const double united = (a | b).area();
    return united > 0 ? (a & b).area() / united : 1.0;
}

void addTable() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<double>("coverage");
    QTest::addColumn<int>("faces");
    // name, fixture, subject model, subject box in full-size pixels, share covered, faces.
    const struct {
        const char *name, *fixture, *model;
        QRect box;
        double coverage;
        int faces;
    } rows[] = {
        // clang-format off
        {"coffee", "skimage_coffee.png", "Subject", {88, 19, 493, 360}, 0.177, 0},
        {"coffee landscape", "skimage_coffee.png", "Landscape", {88, 17, 493, 366}, 0.179, 0},
        {"astronaut", "skimage_astronaut_portrait.png", "Subject", {138, 16, 358, 467}, 0.117, 1},
        {"astronaut portrait", "skimage_astronaut_portrait.png", "Portrait", {125, 16, 371, 480}, 0.187, 1},
        {"phone", "Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg", "Subject", {88, 88, 2860, 3793}, 0.279, 0},
        {"interop", "Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg", "Subject", {113, 176, 259, 373}, 0.257, 0},
        {"lens data", "Nikon_D300_lens_data_progressive.jpg", "Subject", {13, 23, 64, 32}, 0.050, 0},
        {"gps", "Nikon_P6000_DSCN0010_gps.jpg", "Subject", {16, 30, 270, 248}, 0.009, 0},
        {"camera tiff", "Sony_FD92_DSC03925_camera.tif", "Subject", {124, 116, 1040, 684}, 0.097, 0},
        {"camera tiff landscape", "Sony_FD92_DSC03925_camera.tif", "Landscape", {88, 64, 1108, 788}, 0.503, 0},
        {"cmyk", "sharp_CMYK_SWOP_EOS300D.jpg", "Subject", {67, 141, 317, 154}, 0.046, 0},
        {"grey concert", "sharp_concert_grey_gamma22.jpg", "Subject", {28, 6, 363, 185}, 0.047, 0},
        {"16-bit tiff", "sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff", "Subject", {5, 59, 126, 147}, 0.136, 0},
        {"alpha png", "libvips_rgba.png", "Landscape", {3, 52, 89, 73}, 0.250, 0},
        {"nothing to find", "sharp_p3_8x8.png", "Subject", {}, 0, 0},
        // clang-format on
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.fixture << r.model << r.box << r.coverage << r.faces;
}

} // namespace

void tst_SubjectMasker::subjects_data() {
    addTable();
}

void tst_SubjectMasker::subjects() {
    QFETCH(QString, fixture);
    QFETCH(QString, model);
    QFETCH(QRect, box);
    QFETCH(double, coverage);
    const cv::Mat rgb8 = loadRgb8(fixture);
    QVERIFY(!rgb8.empty());
    const cv::Mat small = analysisCopy(rgb8);
    QString error;
    std::vector<cv::Rect> faces;
    const double up = double(rgb8.cols) / small.cols;
    if (model == "Portrait")
        for (const cv::Rect &f : ImageAnalysis::detectFaces(small, error))
            faces.emplace_back(int(std::lround(f.x * up)), int(std::lround(f.y * up)),
                               int(std::lround(f.width * up)), int(std::lround(f.height * up)));
    const cv::Mat mask = SubjectMasker::detect(small, rgb8.size(), model, 0.5, faces);
    const cv::Rect found = SubjectMasker::boundingBox(mask);
    QVERIFY2(
        overlap(found, cv::Rect(box.x(), box.y(), box.width(), box.height())) >= kMinBoxOverlap,
        qPrintable(
            QStringLiteral("box %1 %2 %3 %4").arg(found.x).arg(found.y).arg(found.width).arg(found.height)));
    QVERIFY(std::abs(SubjectMasker::coverage(mask) - coverage) <=
            kCoverageTolerance * coverage + kNothingCovered);
}

void tst_SubjectMasker::findings_data() {
    addTable();
}

// Autopilot reports the table's subject and faces to those who listen, and settles on the
// same settings whether or not anyone listens to its findings.
void tst_SubjectMasker::findings() {
    QFETCH(QString, fixture);
    QFETCH(QString, model);
    QFETCH(QRect, box);
    QFETCH(double, coverage);
    QFETCH(int, faces);
    const cv::Mat rgb8 = loadRgb8(fixture);
    QVERIFY(!rgb8.empty());
    const QVariantMap input{{"uid", fixture},
                            {"filepath", fixture},
                            {"image", QVariant::fromValue(std::make_shared<ImageData>(rgb8, cv::Mat()))}};
    const QVariantMap params{{"subjectSettings", QVariantMap{{"model", model}, {"sensitivity", 0.5}}}};

    TEngineController heard;
    heard.setParams(params);
    QSignalSpy problems(&heard, &TEngineController::autoProblemsUpdated);
    QSignalSpy heardDone(&heard, &TEngineController::autoPilotFinished);
    heard.autoPilot(input, {{"faceDetectionEnabled", true}});
    QVERIFY(heardDone.wait(kWaitMs));
    const QVariantMap last = problems.last().at(1).toMap();
    const double ratio = last.value("salientRatio").toDouble();
    QVERIFY(std::abs(ratio - coverage) <= kCoverageTolerance * coverage + kNothingCovered);
    QCOMPARE(last.value("existSalient").toBool(), coverage > 0);
    QCOMPARE(last.value("faceCount").toInt(), faces);
    const QVariantMap centre = last.value("viewportCenter").toMap();
    const QPointF expected = coverage > 0 ? QRectF(box).center() : QPointF(rgb8.cols / 2.0, rgb8.rows / 2.0);
    const double diagonal = std::hypot(rgb8.cols, rgb8.rows);
    QVERIFY(std::hypot(centre.value("x").toDouble() - expected.x(),
                       centre.value("y").toDouble() - expected.y()) <= kCentreTolerance * diagonal);

    TEngineController unheard;
    unheard.setParams(params);
    QSignalSpy unheardDone(&unheard, &TEngineController::autoPilotFinished);
    unheard.autoPilot(input, {{"faceDetectionEnabled", true}});
    QVERIFY(unheardDone.wait(kWaitMs));
    QCOMPARE(unheardDone.first().at(1).toMap(), heardDone.first().at(1).toMap());
}

// The window listens for findings in QML only; that counts as listening.
void tst_SubjectMasker::qmlHandlerHearsTheSubject() {
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData(R"(
        import TImageProcessor
        TEngineController {
            property var found: ({})
            onAutoProblemsUpdated: (uid, problems) => found = problems
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *engine = qobject_cast<TEngineController *>(object.get());
    QSignalSpy finished(engine, &TEngineController::autoPilotFinished);
    const cv::Mat rgb8 = loadRgb8("skimage_coffee.png");
    engine->autoPilot({{"uid", "coffee"},
                       {"filepath", "coffee"},
                       {"image", QVariant::fromValue(std::make_shared<ImageData>(rgb8, cv::Mat()))}});
    QVERIFY(finished.wait(kWaitMs));
    const QVariantMap found = object->property("found").toMap();
    QVERIFY(found.value("existSalient").toBool());
    QVERIFY(std::abs(found.value("salientRatio").toDouble() - 0.177) < 0.01);
}

QTEST_MAIN(tst_SubjectMasker)
#include "tst_subjectmasker.moc"
