/*
 * Registers a QML singleton while the application object is being constructed, so a test document
 * can import it without a call from the test program. Its methods replace the image size lookup of
 * a controls model and prepare the folder for pictures.
 */
#include "controlstestsupport.h"

#include "tcontrols.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QSize>

namespace {

void registerControlsTestSupport() {
    qmlRegisterSingletonType<ControlsTestSupport>(
        "ControlsTestSupport", 1, 0, "ControlsTestSupport",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new ControlsTestSupport; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerControlsTestSupport)

bool ControlsTestSupport::useImageSizes(QObject *controls, const QVariantMap &sizes) const {
    auto *model = qobject_cast<TControls *>(controls);
    if (!model)
        return false;
    // The map is captured by value, so the function does not depend on the caller's map once this
    // call returns.
    model->setImageSizeSource([sizes](const QString &path) {
        const QVariantMap size = sizes.value(path).toMap();
        if (size.isEmpty())
            return QSize(-1, -1);
        return QSize(size.value(QStringLiteral("width")).toInt(),
                     size.value(QStringLiteral("height")).toInt());
    });
    return true;
}

QString ControlsTestSupport::screenshotPath(const QString &fileName) const {
    const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + fileName;
}
