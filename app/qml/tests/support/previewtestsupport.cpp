/*
 * Makes 16-bit RGB images, altered copies of them and image files for the preview's QML tests,
 * through a singleton registered while the application object is constructed. Image methods return
 * shared images and keep nothing, while files go to one temporary folder that lives as long as the
 * object. Log lines can be read only after a capture has been started.
 */
#include "previewtestsupport.h"

#include <imagedata.h>
#include <logcapture.h>
#include <testfixtures.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kFullScale16 = 65535.0;

cv::Scalar scalar16(const QColor &color) {
    // The channels are in RGB order, unlike OpenCV's usual BGR, to match the images built here.
    return cv::Scalar(color.redF() * kFullScale16, color.greenF() * kFullScale16,
                      color.blueF() * kFullScale16);
}

QString environmentPath(const char *name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

void registerPreviewTestSupport() {
    qmlRegisterSingletonType<PreviewTestSupport>(
        "PreviewTestSupport", 1, 0, "PreviewTestSupport",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new PreviewTestSupport; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerPreviewTestSupport)

PreviewTestSupport::PreviewTestSupport(QObject *parent) : QObject(parent) {}

// Defined here because the header only declares LogCapture, and deleting it through the unique_ptr
// needs the full type.
PreviewTestSupport::~PreviewTestSupport() = default;

std::shared_ptr<ImageData> PreviewTestSupport::solidImage(int width, int height, const QColor &color) const {
    const cv::Mat colour(height, width, CV_16UC3, scalar16(color));
    cv::Mat alpha;
    // An opaque colour leaves the alpha matrix empty instead of filling it with full values.
    if (color.alpha() != 255)
        alpha = cv::Mat(height, width, CV_16UC1, cv::Scalar(color.alphaF() * kFullScale16));
    return std::make_shared<ImageData>(colour, alpha);
}

std::shared_ptr<ImageData> PreviewTestSupport::fixtureImage(const QString &name) const {
    const QString path = environmentPath("VELMORA_FIXTURES_DIR") + QStringLiteral("/images/") + name;
    cv::Mat bgr = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (bgr.empty()) {
        qWarning() << "Cannot read fixture" << path;
        return nullptr;
    }
    // 257 maps the 8-bit range exactly onto 16 bits: 255 becomes 65535 and 128 becomes 32896.
    if (bgr.depth() == CV_8U)
        bgr.convertTo(bgr, CV_16U, 257.0);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return std::make_shared<ImageData>(rgb, cv::Mat());
}

std::shared_ptr<ImageData> PreviewTestSupport::processedRegion(std::shared_ptr<ImageData> image,
                                                               const QRect &region, double scale) const {
    if (!image || image->empty())
        return nullptr;
    cv::Mat part;
    cv::resize(image->roi(region), part, cv::Size(), scale, scale, cv::INTER_AREA);
    // Stronger contrast around mid grey, then saturation raised through HSV.
    cv::Mat work;
    part.convertTo(work, CV_32F, 1.0 / kFullScale16);
    // Mid grey stays at 0.5 while other values move away from it: 0.7 becomes 0.77, and 0.9
    // becomes 1.04, which the clamp below brings back to 1 before the HSV conversion.
    work = (work - 0.5) * 1.35 + 0.5;
    cv::Mat hsv;
    cv::cvtColor(cv::max(cv::min(work, 1.0), 0.0), hsv, cv::COLOR_RGB2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    // Plane 1 is the saturation, from 0 to 1 for float images: 0.5 becomes 0.8, and 0.7 would pass
    // 1 and is capped.
    planes[1] = cv::min(planes[1] * 1.6, 1.0);
    cv::merge(planes, hsv);
    cv::cvtColor(hsv, work, cv::COLOR_HSV2RGB);
    cv::Mat result;
    work.convertTo(result, CV_16U, kFullScale16);
    return std::make_shared<ImageData>(result, cv::Mat());
}

void PreviewTestSupport::startLogCapture() {
    // Destroys the old capture before the new one is built; assigning alone would leave both alive
    // for a moment.
    m_log.reset();
    m_log = std::make_unique<LogCapture>();
}

QStringList PreviewTestSupport::logMessages() const {
    return m_log ? m_log->messages() : QStringList();
}

QString PreviewTestSupport::screenshotPath(const QString &fileName) const {
    const QString dir = environmentPath("VELMORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + fileName;
}

QString PreviewTestSupport::fixtureCopy(const QString &relative, const QString &newName, qint64 keepBytes) {
    const QString copy = TestFixtures::copy(relative, m_files.path(), newName);
    // A negative count keeps the whole copy, whereas 0 is a real size and gives an empty file.
    if (copy.isEmpty() || keepBytes < 0)
        return copy;
    return QFile::resize(copy, keepBytes) ? copy : QString();
}

QString PreviewTestSupport::noiseImageFile(int width, int height, const QString &name) {
    cv::Mat noise(height, width, CV_8UC3);
    // The upper bound is exclusive, so 256 lets the values reach 255.
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    const QString path = m_files.filePath(name);
    return cv::imwrite(QFile::encodeName(path).toStdString(), noise) ? path : QString();
}

QObject *PreviewTestSupport::objectById(QObject *object, const QString &id) const {
    // An object that was not created by QML has no context, and the result is then null, as it is
    // for an unknown id.
    const QQmlContext *context = qmlContext(object);
    return context ? context->objectForName(id) : nullptr;
}
