// Plays the application in the filter plug-in's channel without its window: started by the
// plug-in, it takes the host image through TIntegrations as the window does, exchanges red
// and blue, stores settings and saves the result back. VELMORA_HEADLESS_MODE "quit" ends
// without saving; "resize" saves a result of another size.

#include "tintegrations.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

QVariantMap controlsFor(const QVariantMap &stored) {
    // The replayed sharpen settings travel on, so a test sees them come back.
    const QVariant sharpen =
        stored.value(QStringLiteral("version")).toInt() == 1
            ? QJsonDocument::fromJson(stored.value(QStringLiteral("Sharpen")).toByteArray()).toVariant()
            : QVariant(QVariantMap());
    // tst_FilterPluginChannel::headlessApplication() looks for these very values in the host's
    // descriptor: Low Light, Subject and the stroke with x 3. Change them in both places.
    return {{QStringLiteral("Denoise"), QVariantMap{{QStringLiteral("model"), QStringLiteral("Low Light")}}},
            {QStringLiteral("Sharpen"), sharpen},
            {QStringLiteral("subjectSettings"),
             QVariantMap{{QStringLiteral("model"), QStringLiteral("Subject")},
                         {QStringLiteral("strokes"), QVariantList{QVariantMap{{QStringLiteral("x"), 3}}}}}},
            {QStringLiteral("autoPilot"), 2}};
}

std::shared_ptr<ImageData> swapRedAndBlue(const ImageData &image, bool resize) {
    cv::Mat colour;
    // Exchanges the first and third sample of each pixel, (1, 2, 3) to (3, 2, 1), and writes to a
    // new matrix, so the loaded image stays as it was.
    cv::cvtColor(image.mat(), colour, cv::COLOR_RGB2BGR);
    cv::Mat alpha = image.hasAlpha() ? image.alphaMat().clone() : cv::Mat();
    if (resize) {
        // One more column is enough to make the size differ: 8 x 2 becomes 9 x 2. The alpha is
        // dropped because it would no longer match the colour's size.
        cv::resize(colour, colour, cv::Size(colour.cols + 1, colour.rows));
        alpha = cv::Mat();
    }
    return std::make_shared<ImageData>(colour, alpha);
}

} // namespace

// The session is a chain of signals: images added, image loaded, result saved. The connections are
// made before start() is queued, so none of its signals is missed. start() waits for the event
// loop because quit() and exit() do nothing before exec() runs. The exit status is 0 after a save
// or in "quit" mode and 1 after an error.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QByteArray mode = qgetenv("VELMORA_HEADLESS_MODE");
    TIntegrations integrations(QCoreApplication::arguments());
    if (!integrations.isPluginMode()) {
        std::fprintf(stderr, "headless application: not started by the plug-in\n");
        return 1;
    }
    QObject::connect(&integrations, &TIntegrations::pluginImagesAdded, &integrations,
                     [&](const QStringList &ids) {
                         if (mode == "quit")
                             QCoreApplication::quit();
                         else
                             integrations.loadImage(ids.value(0), false);
                     });
    QObject::connect(&integrations, &TIntegrations::loadingErrorChanged, &app, [&] {
        std::fprintf(stderr, "headless application: %s\n", qPrintable(integrations.loadingError()));
        QCoreApplication::exit(1);
    });
    QObject::connect(
        &integrations, &TIntegrations::pluginImageLoaded, &integrations,
        [&](const QString &id, const QVariantMap &imageData) {
            const auto image = imageData.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
            // The stored settings are read before this call replaces them. It comes before
            // saveImage() because the saved signal ends the loop.
            integrations.saveSettings(id, controlsFor(integrations.loadSettings(id)));
            integrations.saveImage(swapRedAndBlue(*image, mode == "resize"), id, id, imageData, {});
        });
    QObject::connect(&integrations, &TIntegrations::pluginImageSaved, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&integrations, &TIntegrations::pluginImageSavingError, &app,
                     [](const QString &, const QString &error) {
                         std::fprintf(stderr, "headless application: %s\n", qPrintable(error));
                         QCoreApplication::exit(1);
                     });
    QTimer::singleShot(0, &integrations, &TIntegrations::start);
    const int status = app.exec();
    // Reached whichever way the loop ended, so a session that saved nothing is closed towards the
    // host too.
    integrations.cleanup();
    return status;
}
