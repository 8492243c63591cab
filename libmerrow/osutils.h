#pragma once

#include <QColorSpace>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QScreen;

/// Platform questions of the user interface and the image items: the device pixel ratio and
/// usable size of the main window's screen (followed when the window changes screen), the
/// window geometry, files and folders, the application-data directory, the monitor's colour
/// space and the compute devices of the engine.
///
/// Lives on the GUI thread. getTempDir and getMonitorColorSpace use no object state and may
/// be called from any thread.
class OSUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(int maxWidth READ maxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(int maxHeight READ maxHeight NOTIFY maxHeightChanged)
public:
    /// Reads the ratio and size of the first top-level window's screen and follows it.
    explicit OSUtils(QObject *parent = nullptr);

    double devicePixelRatio() const { return m_devicePixelRatio; }
    int maxWidth() const { return m_maxSize.width(); }
    int maxHeight() const { return m_maxSize.height(); }

    void setDevicePixelRatio(double ratio);
    /// The primary screen's ratio, or 1 without a primary screen.
    void setDefaultDevicePixelRatio();
    /// True when a screen lies at rect's top-left corner or at its centre.
    bool geometryInBounds(const QRect &rect) const;

    /// Version of the operating system, at most major and minor ("12", "22.04").
    Q_INVOKABLE QString operatingSystemVersion() const;
    Q_INVOKABLE QColorSpace getMonitorColorSpace();
    /// Whether the file exists; a file URL names its local file.
    Q_INVOKABLE bool fileExists(const QUrl &path);
    Q_INVOKABLE bool fileExists(const QString &path);
    /// Asks the desktop's file manager (over D-Bus) to show the file selected; opens its
    /// folder when that fails. False, after folderNotOpened, when neither worked. Blocks until
    /// the file manager answered.
    Q_INVOKABLE bool showFileInGraphicalShell(const QUrl &path);
    /// Opens a directory in the desktop's file manager (over D-Bus), else with the desktop's
    /// handler for folders; anything else is not opened. False when it did not open; after
    /// folderNotOpened when a directory found no program to open it.
    Q_INVOKABLE bool openFolder(const QUrl &path);
    /// "Auto", "CPU", then the name of every compute device.
    Q_INVOKABLE QStringList getAIProcessors();
    Q_INVOKABLE QString generateUuid();
    /// The application-data directory, created when missing; empty (with a warning) when it
    /// cannot be created.
    Q_INVOKABLE QString getTempDir();
    /// The same, without an object; any thread.
    static QString applicationDataDirectory();
    /// The geometry of the application's first top-level window; QRect() without one.
    Q_INVOKABLE QRect geometry();
    /// Moves the first top-level window to rect when a screen lies there.
    Q_INVOKABLE void setGeometry(const QRect &geometry);
    /// The names of the compute devices.
    Q_INVOKABLE QStringList gpuList();

public slots:
    void screenChanged(QScreen *screen);

signals:
    void devicePixelRatioChanged();
    void maxWidthChanged();
    void maxHeightChanged();
    /// Nothing on this desktop could open the folder, so the user must be told.
    void folderNotOpened(const QString &folder);

private:
    /// Opens the folder with the desktop's handler for folders; tells when that failed.
    bool openInDesktop(const QString &folder);

    double m_devicePixelRatio = 0;
    QSize m_maxSize{0, 0};
};
