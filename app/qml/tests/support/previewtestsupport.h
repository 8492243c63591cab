#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ImageData;
class LogCapture;

/// What the preview's QML tests need beyond QML: images made to order or read from the
/// fixtures, stand-ins for processed results, the log lines written meanwhile, and the
/// fixture and screenshot folders. A QML singleton (module PreviewTestSupport), used on the
/// GUI thread only.
class PreviewTestSupport : public QObject {
    Q_OBJECT
public:
    explicit PreviewTestSupport(QObject *parent = nullptr);
    ~PreviewTestSupport() override;

    /// A 16-bit RGB image of one colour (with an alpha matrix when the colour is not opaque).
    Q_INVOKABLE std::shared_ptr<ImageData> solidImage(int width, int height, const QColor &color) const;
    /// A fixture image from tests/fixtures/images, as 16-bit RGB; null when it cannot be read.
    Q_INVOKABLE std::shared_ptr<ImageData> fixtureImage(const QString &name) const;
    /// A stand-in for the engine's result: the region of image, resized by scale, with its
    /// contrast and saturation raised so that it is plainly told from the original.
    Q_INVOKABLE std::shared_ptr<ImageData> processedRegion(std::shared_ptr<ImageData> image,
                                                           const QRect &region, double scale) const;
    /// Starts recording log lines, dropping those recorded before.
    Q_INVOKABLE void startLogCapture();
    Q_INVOKABLE QStringList logMessages() const;
    /// Path of a screenshot file under the build tree's screenshots folder (created).
    Q_INVOKABLE QString screenshotPath(const QString &fileName) const;
    /// Copies a fixture (relative to tests/fixtures) into a folder of this object's own, named
    /// newName when given; keepBytes >= 0 cuts the copy to that many bytes. Empty on failure.
    Q_INVOKABLE QString fixtureCopy(const QString &relative, const QString &newName = QString(),
                                    qint64 keepBytes = -1);
    /// Writes a noisy 8-bit RGB TIFF of that size into the same folder and returns its path.
    Q_INVOKABLE QString noiseImageFile(int width, int height, const QString &name);
    /// The object that an id names in the context of a QML object (the main window's ids).
    Q_INVOKABLE QObject *objectById(QObject *object, const QString &id) const;

private:
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_files;
};
