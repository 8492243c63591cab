#pragma once

#include "imagedata.h"

#include <QCache>
#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

/// The vocabulary of image files: which extensions the system opens and which are raw, the
/// extension an export gets, small path and URL helpers, and an image file's pixel size read
/// from its header.
///
/// An object is used from the thread that owns it; its size cache has no lock. The static
/// operations keep no state and may be called from any thread.
class TImageUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    /// A cached size with the file's metadata-change time when it was read.
    struct TSizeInfo {
        QSize size;
        QDateTime time;
    };

    explicit TImageUtils(QObject *parent = nullptr);

    /// The 47 raw extensions, lower case, without dot.
    Q_INVOKABLE static QStringList rawFileFormats();
    /// The 16 ordinary image extensions.
    Q_INVOKABLE static QStringList nonRawFileFormats();
    /// The ordinary extensions followed by the raw ones.
    Q_INVOKABLE static QStringList supportedFileFormats();
    /// A file-name glob for the extension in any letter case ("*.[cC][rR][wW]"): file dialogs
    /// compare their name filters case-sensitively, and cameras write upper-case names.
    Q_INVOKABLE static QString anyCaseGlob(const QString &extension);
    /// True when the file's last suffix, lower-cased, is a raw extension.
    Q_INVOKABLE static bool isRawFile(const QString &filePath);
    /// The extension an export of a file with originalExtension gets for the chosen output:
    /// "preserve" keeps the source's (raw sources become "dng"), "dng" needs a raw source
    /// (others become "tiff"); any other choice is returned as given.
    Q_INVOKABLE static QString getExportExtension(const QString &originalExtension,
                                                  const QString &outputExtension = QStringLiteral("tiff"));

    /// Local path of a file URL; other URLs are returned as text, with warnings.
    Q_INVOKABLE QString urlToString(const QUrl &url) const;
    Q_INVOKABLE QUrl stringToUrl(const QString &string) const;
    Q_INVOKABLE QString getFilename(const QString &filePath) const;
    Q_INVOKABLE QString getBaseName(const QString &filePath) const;
    Q_INVOKABLE QString getPath(const QString &filePath) const;
    Q_INVOKABLE QString getExtension(const QString &filePath) const;

    /// The image's size from its file header, exchanged for orientations 5 to 8; cached until
    /// the file changes. QSize(-1, -1) when the file cannot be opened.
    Q_INVOKABLE QSize imageSize(const QString &path);
    /// The image's width and height; QSize(-1, -1) for a null pointer.
    Q_INVOKABLE QSize imageSize(std::shared_ptr<ImageData> image) const;
    Q_INVOKABLE bool isEmpty(std::shared_ptr<ImageData> image) const;
    Q_INVOKABLE bool isEmpty(const QRect &rect) const;
    /// A null image, for QML to clear an image property.
    Q_INVOKABLE std::shared_ptr<ImageData> blankImage() const;
    Q_INVOKABLE bool isValidVariant(const QVariant &variant) const;

private:
    QCache<QUrl, TSizeInfo> m_sizeCache;
};
