/*
 * Checks what alpha MaskPreview paints for a hovered superpixel and for a stroke, on an 8 x 2
 * image. The unprocessed mask's alpha rises from left to right while the processed mask's falls,
 * so a painted row tells which of the two it came from. init() loads a fresh preview with bounds,
 * masks and labels; a test then sets the mode and a stroke or hovered index, renders through
 * paintedAlpha() and compares the row with the expected alphas. A stroke builds on what earlier
 * calls painted, so the order of calls inside a test matters.
 */
#include "maskpreview.h"

#include <imagedata.h>
#include <logcapture.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <opencv2/core.hpp>

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 2;
// Painting goes through 8-bit premultiplied pixels.
constexpr double kAlphaTolerance = 2.0 / 255.0;

/// Labels by column: 3 3 3 5 5 7 7 7.
int labelAt(int x) {
    return x < 3 ? 3 : x < 5 ? 5 : 7;
}
// Rises by 8000 of 65535 per column: 0 at column 0, about 0.366 at column 3 and 0.854 (56000) at
// column 7, which still fits in 16 bits.
double maskAlpha(int x) {
    return x * 8000 / 65535.0;
}
// Mirrors maskAlpha(), and no column has the same value in both: column 3 holds 32000 here and
// 24000 there.
double processedAlpha(int x) {
    return (7 - x) * 8000 / 65535.0;
}

// Takes the alpha as a function of the column, so both rows come out alike. Scaling by 65535 and
// rounding restores the integer: 3 * 8000 / 65535.0 is stored as 24000.
std::shared_ptr<ImageData> maskWithAlpha(double (*alphaOf)(int)) {
    cv::Mat colour(kHeight, kWidth, CV_16UC3, cv::Scalar(65535, 0, 0));
    cv::Mat alpha(kHeight, kWidth, CV_16UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            alpha.at<uint16_t>(y, x) = uint16_t(qRound(alphaOf(x) * 65535.0));
    return std::make_shared<ImageData>(colour, alpha);
}

std::shared_ptr<ImageData> labelImage() {
    cv::Mat labels(kHeight, kWidth, CV_16UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            labels.at<uint16_t>(y, x) = uint16_t(labelAt(x));
    return std::make_shared<ImageData>(labels, cv::Mat());
}

/// Bounds by index: 3 and 5 their own columns, 7 reaching over one pixel of 3 and all of 5.
QList<QList<int>> bounds() {
    // The list is indexed by label, so it needs 8 entries to reach label 7; labels that do not
    // occur keep an empty rectangle. An entry is x, y, width, height: {2, 0, 6, 2} spans columns 2
    // to 7.
    QList<QList<int>> b(8, QList<int>{0, 0, 0, 0});
    b[3] = {0, 0, 3, 2};
    b[5] = {3, 0, 2, 2};
    b[7] = {2, 0, 6, 2};
    return b;
}

// Calls paint() directly, without a window, on a transparent image, so the alpha read back is what
// the preview itself put there. Reading row 1 is enough because the test data does not vary by
// row.
QList<double> paintedAlpha(MaskPreview &preview) {
    QImage target(kWidth, kHeight, QImage::Format_RGBA64);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    preview.paint(&painter);
    // Drawing has to be finished before the pixels are read.
    painter.end();
    QList<double> alpha;
    for (int x = 0; x < kWidth; ++x)
        alpha << target.pixelColor(x, 1).alphaF();
    return alpha;
}

// The tolerance is about 0.008, tight enough to tell a halved column 3 (0.5) from an untouched one
// (0.488). Sizes are compared first because the loop indexes both lists by the length of `actual`.
bool near(const QList<double> &actual, const QList<double> &expected) {
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > kAlphaTolerance)
            return false;
    return true;
}

QByteArray describe(const QList<double> &actual, const QList<double> &expected) {
    QStringList a, e;
    for (double v : actual)
        a << QString::number(v, 'f', 3);
    for (double v : expected)
        e << QString::number(v, 'f', 3);
    return ("actual " + a.join(' ') + " expected " + e.join(' ')).toUtf8();
}

} // namespace

class tst_MaskPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void hover_data();
    void hover();
    void stroke_data();
    void stroke();
    void boundsOutsideTheMapsAreClipped();

private:
    std::unique_ptr<MaskPreview> m_preview;
};

// QtTest runs this before each test function and each data row, so hover and stroke state cannot
// carry over from one case to the next.
void tst_MaskPreview::init() {
    m_preview = std::make_unique<MaskPreview>();
    m_preview->setSuperpixelsBounds(bounds());
    m_preview->setMask(maskWithAlpha(maskAlpha));
    m_preview->setSuperpixels(labelImage());
    m_preview->setProcessedMask(maskWithAlpha(processedAlpha));
}

void tst_MaskPreview::hover_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QColor>("overlay");
    QTest::addColumn<int>("hovered");
    QTest::addColumn<QList<double>>("alpha");
    QList<double> processed;
    for (int x = 0; x < kWidth; ++x)
        processed << processedAlpha(x);
    // Copies the processed alphas and overwrites a run of columns starting at `from`: with(3,
    // {0.5, 0.5}) gives 0.854 0.732 0.610 0.5 0.5 0.244 0.122 0.
    const auto with = [&](int from, const QList<double> &values) {
        QList<double> a = processed;
        for (int i = 0; i < values.size(); ++i)
            a[from + i] = values[i];
        return a;
    };
    // Superpixel 3 (columns 0-2) lies inside the processed mask (alpha 56000 to 40000),
    // superpixel 5 (columns 3-4) outside it (32000 and 24000).
    const QColor red(Qt::red);
    QTest::newRow("add, inside keeps") << "add" << red << 3 << processed;
    QTest::newRow("add, outside halves") << "add" << red << 5 << with(3, {0.5, 0.5});
    QTest::newRow("remove, inside halves") << "remove" << red << 3 << with(0, {0.5, 0.5, 0.5});
    QTest::newRow("remove, outside keeps") << "remove" << red << 5 << processed;
    // "Add" is expected to act like "remove": superpixel 3 is halved, where "add" would leave it
    // alone.
    QTest::newRow("mode case matters") << "Add" << red << 3 << with(0, {0.5, 0.5, 0.5});
    // An overlay opacity of 40 out of 255 would give about 0.157 if it were used; the expected 0.5
    // is the same as for the opaque red.
    QTest::newRow("overlay alpha unused")
        << "remove" << QColor(0, 255, 0, 40) << 3 << with(0, {0.5, 0.5, 0.5});
}

void tst_MaskPreview::hover() {
    QFETCH(QString, mode);
    QFETCH(QColor, overlay);
    QFETCH(int, hovered);
    QFETCH(QList<double>, alpha);
    m_preview->setMode(mode);
    m_preview->setOverlayColor(overlay);
    m_preview->setHoveredIndex(int16_t(hovered));
    const QList<double> painted = paintedAlpha(*m_preview);
    QVERIFY2(near(painted, alpha), describe(painted, alpha).constData());
}

void tst_MaskPreview::stroke_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("covered");
    QTest::newRow("add") << "add" << 1.0;
    QTest::newRow("remove") << "remove" << 0.0;
}

void tst_MaskPreview::stroke() {
    QFETCH(QString, mode);
    QFETCH(double, covered);
    m_preview->setMode(mode);
    m_preview->setCurrentStroke({3});
    // During a stroke the columns outside it show the unprocessed mask, so column 3 expects 0.366
    // and not the processed 0.488.
    const QList<double> first{covered,      covered,      covered,      maskAlpha(3),
                              maskAlpha(4), maskAlpha(5), maskAlpha(6), maskAlpha(7)};
    QList<double> painted = paintedAlpha(*m_preview);
    QVERIFY2(near(painted, first), describe(painted, first).constData());

    // Only superpixel 7's rectangle (columns 2-7) is repainted: 3's pixel there stays covered,
    // 5's pixels take the unprocessed mask's alpha.
    m_preview->setCurrentStroke({3, 7});
    const QList<double> second{covered,      covered, covered, maskAlpha(3),
                               maskAlpha(4), covered, covered, covered};
    painted = paintedAlpha(*m_preview);
    QVERIFY2(near(painted, second), describe(painted, second).constData());

    // Leaving the stroke repaints nothing; an empty stroke shows the processed mask again.
    m_preview->setCurrentStroke({3});
    painted = paintedAlpha(*m_preview);
    QVERIFY2(near(painted, second), describe(painted, second).constData());
    m_preview->setCurrentStroke({});
    const QList<double> processed{processedAlpha(0), processedAlpha(1), processedAlpha(2), processedAlpha(3),
                                  processedAlpha(4), processedAlpha(5), processedAlpha(6), processedAlpha(7)};
    painted = paintedAlpha(*m_preview);
    QVERIFY2(near(painted, processed), describe(painted, processed).constData());
}

void tst_MaskPreview::boundsOutsideTheMapsAreClipped() {
    QList<QList<int>> b = bounds();
    b[7] = {5, -1, 10, 6};    // reaches past the right and both horizontal edges
    b.append({20, 20, 4, 4}); // index 8: wholly outside
    m_preview->setSuperpixelsBounds(b);
    m_preview->setMode("add");
    // Capturing has to start before the stroke is set, since that call already logs the first
    // skipped superpixel.
    LogCapture log;
    m_preview->setCurrentStroke({7, 8});
    m_preview->setHoveredIndex(8);
    m_preview->setHoveredIndex(9);                                // one past the bounds
    QCOMPARE(log.count("Skipping non-existent superpixel 8"), 3); // stroke, hover on, hover off
    QCOMPARE(log.count("Skipping non-existent superpixel 9"), 1);
    const QList<double> painted = paintedAlpha(*m_preview);
    QCOMPARE(painted.size(), kWidth);
    // Column 6 has alpha 0.122 in the processed mask and 0.732 in the unprocessed one, so 1.0
    // shows that the part of superpixel 7 left after clipping (columns 5 to 7) was painted.
    QVERIFY(std::abs(painted[6] - 1.0) <= kAlphaTolerance);
}

QTEST_MAIN(tst_MaskPreview)
#include "tst_maskpreview.moc"
