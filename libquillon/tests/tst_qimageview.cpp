/*
 * Checks QImageView by rendering it in a window and reading pixels back from a grab. A test sets
 * properties and an image on the view, which emits generatePixmap to start a job; the result
 * arrives later with qimageChanged, and updated() tells whether the current image is ready to
 * show. Tests that expect a picture therefore wait before they grab. init() builds a new window
 * and view for each test, and cleanup() destroys them. The monitor profile and QML module tests
 * need no picture and check the worker's colour space choice and the type registration.
 */
#include "qimageview.h"
#include "qimageviewworker.h"

#include <imagedata.h>
#include <logcapture.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/core.hpp>

namespace {

// Upper limit for waiting on a job; the waits end as soon as the signal arrives, so a large value
// costs time only when a test fails.
constexpr int kJobTimeoutMs = 10000;

/// A 16-bit sRGB image: the left half `left`, the right half `right` (8-bit values).
std::shared_ptr<ImageData> halves(int width, int height, cv::Vec3b left, cv::Vec3b right) {
    cv::Mat m(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b c = x < width / 2 ? left : right;
            // Multiplying by 257 spreads 8 bits over 16 without loss at either end: 0 stays 0, 255
            // becomes 65535 and 230 becomes 59110. This lets the tests compare grabbed 8-bit
            // pixels with the original colour exactly.
            m.at<cv::Vec3w>(y, x) = cv::Vec3w(c[0] * 257, c[1] * 257, c[2] * 257);
        }
    auto image = std::make_shared<ImageData>();
    image->cloneFrom(m);
    return image;
}

// Reads the channels in the order halves() stores them, red first.
QColor rgb(cv::Vec3b c) {
    return QColor(c[0], c[1], c[2]);
}

const cv::Vec3b kRed(230, 20, 10);
const cv::Vec3b kBlue(15, 40, 220);
const cv::Vec3b kGreen(10, 200, 30);

} // namespace

class tst_QImageView : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain() before it creates the application object, so the graphics API is
    // set before a window exists. The software renderer lets grabWindow() work without a GPU.
    static void initMain() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
private slots:
    void init();
    // Destroying the window also deletes the view, which is a child of its content item, so m_view
    // dangles until the next init(). Resetting an already empty pointer, as after the destruction
    // test, does nothing.
    void cleanup() { m_window.reset(); }
    void paintsTheImage();
    void coalescesWritesDuringAJob();
    void nullImageClearsWithoutAJob();
    void clearedDuringAJobStaysCleared();
    void fitSizePlacesThePixmap();
    void originShiftsThePicture();
    void metadataColourSpaceIsConverted();
    void previewIsCentredAndZoomed_data();
    void previewIsCentredAndZoomed();
    void monitorProfile_data();
    void monitorProfile();
    void destructionStopsTheWorkerThread();
    void qmlModule();

private:
    QImageView *view() const { return m_view; }
    QImage grab() { return m_window->grabWindow(); }
    std::unique_ptr<QQuickWindow> m_window;
    QImageView *m_view = nullptr;
};

void tst_QImageView::init() {
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(120, 80);
    m_window->setColor(Qt::white);
    m_view = new QImageView(m_window->contentItem());
    m_view->setProperty("name", "Test View");
    m_view->setSize(QSizeF(120, 80));
    m_window->show();
    // The tests grab the window, so it has to be exposed before they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_QImageView::paintsTheImage() {
    QSignalSpy arrived(view(), &QImageView::qimageChanged);
    QSignalSpy updated(view(), &QImageView::updatedChanged);
    view()->setQimage(halves(40, 20, kRed, kBlue));
    // The size is known right after the write, before the job has delivered anything.
    QCOMPARE(view()->imageSize(), QSize(40, 20));
    QVERIFY(arrived.wait(kJobTimeoutMs));
    QTRY_VERIFY(view()->updated());
    const QImage shot = grab();
    QCOMPARE(shot.pixelColor(5, 10), rgb(kRed));
    QCOMPARE(shot.pixelColor(34, 10), rgb(kBlue));
    // (39, 19) is the last pixel of the 40 x 20 image, so this also checks that the picture is
    // drawn unscaled from the item's top left corner.
    QCOMPARE(shot.pixelColor(39, 19), rgb(kBlue));
    QCOMPARE(shot.pixelColor(45, 10), QColor(Qt::white)); // beside the image the item stays clear
    QCOMPARE(shot.pixelColor(5, 25), QColor(Qt::white));
    QCOMPARE(arrived.count(), 1);
}

void tst_QImageView::coalescesWritesDuringAJob() {
    QSignalSpy jobs(view(), &QImageView::generatePixmap);
    QSignalSpy arrived(view(), &QImageView::qimageChanged);
    // The three writes follow one another without a return to the event loop. The first starts a
    // job; the other two find it pending, and only the last of them leads to a second job.
    view()->setQimage(halves(40, 20, kRed, kRed));
    view()->setQimage(halves(40, 20, kBlue, kBlue));
    view()->setQimage(halves(40, 20, kGreen, kGreen));
    QCOMPARE(jobs.count(), 1);
    QVERIFY(!view()->updated());
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, kJobTimeoutMs);
    QTRY_VERIFY(view()->updated());
    QCOMPARE(jobs.count(), 2);
    // The second job must carry the latest image, the green one; blue is skipped without a job of
    // its own.
    QCOMPARE(jobs.at(1).at(0).value<std::shared_ptr<ImageData>>(), view()->qimage());
    QCOMPARE(grab().pixelColor(10, 10), rgb(kGreen));
}

void tst_QImageView::nullImageClearsWithoutAJob() {
    view()->setQimage(halves(40, 20, kRed, kBlue));
    QTRY_VERIFY(view()->updated());
    // The spy is created after the first image has finished, so its count covers just the null and
    // the empty image.
    QSignalSpy jobs(view(), &QImageView::generatePixmap);
    view()->setQimage(nullptr);
    QCOMPARE(view()->imageSize(), QSize(-1, -1));
    QVERIFY(!view()->updated());
    view()->setQimage(std::make_shared<ImageData>());
    QCOMPARE(jobs.count(), 0);
    QTRY_COMPARE(grab().pixelColor(5, 10), QColor(Qt::white));
}

void tst_QImageView::clearedDuringAJobStaysCleared() {
    QSignalSpy arrived(view(), &QImageView::qimageChanged);
    view()->setQimage(halves(40, 20, kRed, kBlue));
    view()->setQimage(nullptr);
    // The job started for the first image still reports back after the view was cleared; its late
    // result must not bring the picture back.
    QVERIFY(arrived.wait(kJobTimeoutMs));
    QTest::qWait(50); // let the window render what the item now holds
    QCOMPARE(grab().pixelColor(5, 10), QColor(Qt::white));
    QVERIFY(!view()->updated());
}

void tst_QImageView::metadataColourSpaceIsConverted() {
    // The pixels are Display P3 values; the offscreen monitor is sRGB.
    const QColorSpace p3(QColorSpace::DisplayP3);
    const cv::Vec3b p3Colour(200, 100, 90);
    QSignalSpy updated(view(), &QImageView::updatedChanged);
    // The profile is set before the image, so the job that this image starts can already use it.
    view()->setMetadata({{"ICC_Profile:ICC_Profile", p3.iccProfile()}});
    view()->setQimage(halves(40, 20, p3Colour, p3Colour));
    QTRY_VERIFY(view()->updated());
    const QColor expected = p3.transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(rgb(p3Colour));
    const QColor shown = grab().pixelColor(10, 10);
    constexpr int kRoundingTolerance8 = 2; // 16-bit conversion, then 8-bit display
    QVERIFY2(std::abs(shown.red() - expected.red()) <= kRoundingTolerance8 &&
                 std::abs(shown.green() - expected.green()) <= kRoundingTolerance8 &&
                 std::abs(shown.blue() - expected.blue()) <= kRoundingTolerance8,
             qPrintable(QStringLiteral("%1 vs %2").arg(shown.name(), expected.name())));
    // Guards against a pass without conversion, which would show the P3 numbers unchanged.
    QVERIFY(shown != rgb(p3Colour));
}

void tst_QImageView::fitSizePlacesThePixmap() {
    view()->setFitSize(QSize(60, 60));
    view()->setQimage(halves(40, 20, kRed, kBlue));
    QTRY_VERIFY(view()->updated());
    // Scaled to 60 x 30 and centred in the 120 x 80 item.
    QCOMPARE(view()->offset(), QPoint(30, 25));
    const QImage shot = grab();
    // The picture covers columns 30 to 89 and rows 25 to 54, with red turning to blue at column
    // 60. Row 40 crosses its middle, and 29 and 91 lie just outside.
    QCOMPARE(shot.pixelColor(29, 40), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(33, 40), rgb(kRed));
    QCOMPARE(shot.pixelColor(86, 40), rgb(kBlue));
    QCOMPARE(shot.pixelColor(91, 40), QColor(Qt::white));
}

void tst_QImageView::originShiftsThePicture() {
    // The item shows the picture from its point (20, 5) on: the blue half at its left edge.
    view()->setOrigin(QPointF(20, 5));
    view()->setQimage(halves(40, 20, kRed, kBlue));
    QTRY_VERIFY(view()->updated());
    const QImage shot = grab();
    // Item pixel (0, 0) shows image pixel (20, 5), and (19, 14) shows (39, 19), the last one. From
    // column 20 or row 15 on, the picture has ended.
    QCOMPARE(shot.pixelColor(0, 0), rgb(kBlue));
    QCOMPARE(shot.pixelColor(19, 14), rgb(kBlue));
    QCOMPARE(shot.pixelColor(20, 5), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(5, 15), QColor(Qt::white));
    // Moving the origin alone repaints.
    view()->setOrigin(QPointF(0, 0));
    QTRY_COMPARE(grab().pixelColor(0, 0), rgb(kRed));
}

void tst_QImageView::previewIsCentredAndZoomed_data() {
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRect>("drawn");
    // A 40 x 20 image in the 120 x 80 item; zoom works through the pixmap's pixel ratio.
    QTest::newRow("zoom 1") << 1.0f << QRect(40, 30, 40, 20);
    // Twice the size is 80 x 40, which leaves (120 - 80) / 2 = 20 at the sides and (80 - 40) / 2 =
    // 20 above and below.
    QTest::newRow("zoom 2") << 2.0f << QRect(20, 20, 80, 40);
}

void tst_QImageView::previewIsCentredAndZoomed() {
    QFETCH(float, zoom);
    QFETCH(QRect, drawn);
    // setProperty() returns true only for a declared property, so this also catches a renamed
    // "preview".
    QVERIFY(view()->setProperty("preview", true));
    view()->setZoom(zoom);
    view()->setQimage(halves(40, 20, kRed, kBlue));
    QTRY_VERIFY(view()->updated());
    const QImage shot = grab();
    QCOMPARE(shot.pixelColor(drawn.left(), drawn.top()), rgb(kRed));
    // QRect::right() and bottom() are the last pixels inside: 79 and 49 for QRect(40, 30, 40, 20).
    // The checks one step further out must therefore see the white background.
    QCOMPARE(shot.pixelColor(drawn.right(), drawn.bottom()), rgb(kBlue));
    QCOMPARE(shot.pixelColor(drawn.left() - 1, drawn.top()), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(drawn.right() + 1, drawn.bottom()), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(drawn.left(), drawn.bottom() + 1), QColor(Qt::white));
}

void tst_QImageView::monitorProfile_data() {
    QTest::addColumn<QColorSpace>("monitor");
    QTest::addColumn<QColorSpace>("target");
    const QColorSpace srgb(QColorSpace::SRgb);
    // A measured display curve: a table, so gamma() reads 0.
    QList<uint16_t> table;
    for (int i = 0; i <= 255; ++i)
        table << uint16_t(qRound(65535.0 * std::pow(i / 255.0, 2.1)));
    const QColorSpace measured(QColorSpace::Primaries::DciP3D65, table);
    // An invalid monitor profile falls back to sRGB; the valid ones in the other rows are used as
    // they are, even when the curve has no single gamma.
    QTest::newRow("invalid") << QColorSpace() << srgb;
    QTest::newRow("srgb") << srgb << srgb;
    QTest::newRow("display p3") << QColorSpace(QColorSpace::DisplayP3) << QColorSpace(QColorSpace::DisplayP3);
    QTest::newRow("table curve, gamma 0") << measured << measured;
}

void tst_QImageView::monitorProfile() {
    QFETCH(QColorSpace, monitor);
    QFETCH(QColorSpace, target);
    QCOMPARE(QImageViewWorker::targetColorSpace(monitor), target);
}

void tst_QImageView::destructionStopsTheWorkerThread() {
    LogCapture log;
    m_window.reset();
    // The messages are counted straight after the reset with no wait, so the view's destructor
    // must not return before the thread has ended.
    QCOMPARE(log.count("Stopping QImageViewWorker thread"), 1);
    QCOMPARE(log.count("QImageViewWorker thread stopped"), 1);
}

void tst_QImageView::qmlModule() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport TImageIO\nItem {\n"
                      "  property var reader: TImageReader {}\n"
                      "  QImageView { objectName: \"view\"; name: \"From QML\" }\n"
                      "}\n",
                      QUrl());
    // Declared after the engine and the component, so the created objects are destroyed before
    // either of them. create() returns null when the QML fails to load, and the next check then
    // prints the reason.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QVERIFY(root->property("reader").value<QObject *>());
    QVERIFY(root->findChild<QImageView *>("view"));
    // MaskPreview is not instantiated here; a type id of -1 would mean that the module does not
    // register it.
    QVERIFY(qmlTypeId("TImageIO", 1, 0, "MaskPreview") >= 0);
}

QTEST_MAIN(tst_QImageView)
#include "tst_qimageview.moc"
