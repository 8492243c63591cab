/*
 * Answers the user interface's platform questions through Qt, D-Bus and the engine's device list.
 * The constructor takes the first top-level window, connects to its screen changes and reads ratio
 * and usable size, so a window has to exist by then if it is to be followed. Requests to show a
 * file or folder turn the URL into a local path, ask the file manager on the session bus, and go
 * on to openInDesktop when that fails. A new window geometry is applied only after a screen has
 * been found under it.
 */
#include "osutils.h"

#include "macutils.h"

#include <aiutils/systeminfo.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QWindow>

namespace {

// Limit of the blocking D-Bus call, 10 seconds; past it the call yields an error reply and the
// caller falls back.
constexpr int kFileManagerTimeoutMs = 10000;

// Null while no window exists, so callers check before use.
QWindow *firstTopLevelWindow() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// The local file of a file URL. The user interface also passes plain paths, which arrive as
// URLs without scheme: they are put back together decoded, so that quotes, "#" and "?" in a
// file name survive. Any other URL as text.
QString urlPath(const QUrl &url) {
    if (url.isLocalFile())
        return url.toLocalFile();
    if (!url.scheme().isEmpty())
        return url.toString();
    QString path = url.path(QUrl::FullyDecoded);
    // The query goes before the fragment, as in a URL: "/tmp/a?b#c" splits into "/tmp/a", "b" and
    // "c" and comes back unchanged. hasQuery is true for an empty query too, so a trailing "?" is
    // kept.
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    return path;
}

// Asks the desktop's file manager to show the path: "ShowItems" selects a file in its
// folder, "ShowFolders" opens a folder. False when nobody answered.
bool askFileManager(const QString &method, const QString &path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
    // A missing service, a refusal and a timeout all arrive as an error message, so this one test
    // covers them.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qDebug() << "File manager did not show the file:" << reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace

OSUtils::OSUtils(QObject *parent) : QObject(parent) {
    if (QWindow *window = firstTopLevelWindow()) {
        connect(window, &QWindow::screenChanged, this, &OSUtils::screenChanged);
        // Looked up by the window's top-left corner: with that corner off every screen, the ratio
        // comes from the default and the size from the fallback below.
        if (QScreen *screen = QGuiApplication::screenAt(window->geometry().topLeft())) {
            m_maxSize = screen->availableSize();
            setDevicePixelRatio(screen->devicePixelRatio());
        } else {
            qCritical() << "Could not get screen at window position, using default device pixel ratio";
            setDefaultDevicePixelRatio();
        }
    } else {
        qWarning() << "Top level window is null, using default device pixel ratio";
        setDefaultDevicePixelRatio();
    }
    // Still 0 x 0 when no window or screen was found above, because setDefaultDevicePixelRatio
    // sets the ratio alone.
    if (m_maxSize.width() == 0 || m_maxSize.height() == 0) {
        qWarning() << "Falling back to primary screen dimensions for max width and height";
        if (QScreen *primary = QGuiApplication::primaryScreen())
            m_maxSize = primary->availableSize();
        else
            qCritical() << "No primary screen found. Cannot set maximum window dimensions";
    }
    qInfo() << "Maximum window width/height:" << m_maxSize.width() << m_maxSize.height();
}

void OSUtils::setDevicePixelRatio(double ratio) {
    // An unchanged ratio emits nothing. The member starts at 0, which qFuzzyCompare matches only
    // with another 0, so the first real ratio gets through.
    if (qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    m_devicePixelRatio = ratio;
    emit devicePixelRatioChanged();
}

void OSUtils::setDefaultDevicePixelRatio() {
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        setDevicePixelRatio(primary->devicePixelRatio());
        return;
    }
    qCritical() << "No primary screen found, setting device pixel ratio to 1";
    setDevicePixelRatio(1.0);
}

void OSUtils::screenChanged(QScreen *screen) {
    if (!screen) {
        qCritical() << "Screen changed to null pointer";
        return;
    }
    setDevicePixelRatio(screen->devicePixelRatio());
    // Stored before the signals go out, so that slots reading maxWidth and maxHeight see the new
    // screen.
    m_maxSize = screen->availableSize();
    emit maxWidthChanged();
    emit maxHeightChanged();
    qInfo() << "Maximum window width/height:" << m_maxSize.width() << m_maxSize.height();
}

bool OSUtils::geometryInBounds(const QRect &rect) const {
    if (QGuiApplication::screenAt(rect.topLeft()))
        return true;
    // right() and bottom() are the last pixels inside: a 100 x 100 rect at the origin has its
    // centre at (0 + 99) / 2 = 49. This accepts a window whose corner is off screen but whose
    // middle is visible.
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    return QGuiApplication::screenAt(centre) != nullptr;
}

QString OSUtils::operatingSystemVersion() const {
    QString version = QSysInfo::productVersion();
    if (version.isEmpty() || version == QLatin1String("unknown"))
        version = QSysInfo::kernelVersion();
    // Keeps two dotted parts, then cuts at the first dash: "6.8.0-45" becomes "6.8" and "6-rc1"
    // becomes "6".
    return version.section(QLatin1Char('.'), 0, 1).section(QLatin1Char('-'), 0, 0);
}

QColorSpace OSUtils::getMonitorColorSpace() {
    return MacUtils::getMonitorColorSpace();
}

bool OSUtils::fileExists(const QUrl &path) {
    return QFileInfo::exists(urlPath(path));
}

bool OSUtils::fileExists(const QString &path) {
    return QFileInfo::exists(path);
}

bool OSUtils::showFileInGraphicalShell(const QUrl &path) {
    qWarning() << "OSUtils::showFileInGraphicalShell: " << path.toString();
    const QString file = urlPath(path);
    if (askFileManager(QStringLiteral("ShowItems"), file))
        return true;
    const QFileInfo info(file);
    // A directory is opened itself, anything else through its parent: "/a/b.txt" opens "/a".
    return openInDesktop(info.isDir() ? file : info.path());
}

bool OSUtils::openFolder(const QUrl &path) {
    const QString folder = urlPath(path);
    // isDir is false for a missing path as well; neither case emits folderNotOpened.
    if (!QFileInfo(folder).isDir()) {
        qDebug() << "Not a directory, not opening: " << folder;
        return false;
    }
    qDebug() << "Opening directory: " << folder;
    return askFileManager(QStringLiteral("ShowFolders"), folder) || openInDesktop(folder);
}

bool OSUtils::openInDesktop(const QString &folder) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return true;
    emit folderNotOpened(folder);
    return false;
}

QStringList OSUtils::getAIProcessors() {
    // With two fixed entries in front, a device's index here is its index in gpuList plus 2.
    return QStringList{QStringLiteral("Auto"), QStringLiteral("CPU")} + gpuList();
}

QStringList OSUtils::gpuList() {
    QStringList names;
    for (const aiutils::DeviceInfo &device : aiutils::SystemInfo::instance()->getGPUList(false))
        names.append(QString::fromStdString(device.name));
    return names;
}

QString OSUtils::generateUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString OSUtils::getTempDir() {
    return applicationDataDirectory();
}

QString OSUtils::applicationDataDirectory() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // mkpath(".") creates the directory with its missing parents and succeeds when it already
    // exists. The empty path is tested first, since QDir would take it for the current directory.
    if (path.isEmpty() || !QDir(path).mkpath(QStringLiteral("."))) {
        qWarning() << "Unable to locate or create temp path: " << path;
        return QString();
    }
    return path;
}

QRect OSUtils::geometry() {
    const QWindow *window = firstTopLevelWindow();
    return window ? window->geometry() : QRect();
}

void OSUtils::setGeometry(const QRect &geometry) {
    // Valid means at least 1 x 1, so the QRect() that geometry() returns without a window is
    // turned away here.
    if (!geometry.isValid()) {
        qWarning() << "Window geometry empty, not setting window position";
        return;
    }
    qInfo() << "Setting window geometry:" << geometry;
    QWindow *window = firstTopLevelWindow();
    if (!window) {
        qCritical() << "Could not get top level window to set geometry";
        return;
    }
    if (!geometryInBounds(geometry)) {
        qWarning() << "Geometry out of bounds, not setting window position";
        return;
    }
    window->setGeometry(geometry);
}
