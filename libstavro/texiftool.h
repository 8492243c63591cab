#pragma once

#include <QColorSpace>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <thread>

struct ExifTool;

/// Reads an image file's metadata into a metadata map (ExifTool values keyed "Group:Tag",
/// print conversion off, so codes and numbers stay numeric) and copies it onto written images.
///
/// Each instance owns one embedded ExifTool and must be used by one thread at a time; the
/// thread that calls it does the work and receives the result signal before the call
/// returns. Reads share one process-wide cache, keyed by the path as given and checked
/// against the file's size, modification time and identity, so that a changed file is read
/// again; failed reads are not cached.
class TExifTool : public QObject {
    Q_OBJECT
public:
    explicit TExifTool(QObject *parent = nullptr);
    /// Starts the embedded ExifTool on a thread of its own and there readies it to copy from
    /// files like copySamples (the tag tables of their tags loaded and compiled), while the
    /// caller goes on: the first copy from such a file then costs what any later one does.
    /// Every operation waits for that start first, and so does the destructor.
    explicit TExifTool(const QStringList &copySamples, QObject *parent = nullptr);
    ~TExifTool() override;

    /// Delivers the file's metadata map through readFinished, from the cache when the file is
    /// unchanged since it was read. An empty map means the file could not be read.
    void readMetadata(const QString &filePath);
    /// Copies the source's tags into the written output in place, then makes the tags describe
    /// the output: colorSpace is that of the written pixels (invalid: sRGB; a DNG's rendering
    /// is sRGB), so the ICC profile, EXIF ColorSpace and InteropIndex are replaced unless the
    /// source's already describe it (always for Adobe RGB and ProPhoto RGB); a grey output
    /// keeps no colour profile. ExifImageWidth and ExifImageHeight become the output's size,
    /// Orientation 1; the source's EXIF thumbnail and XMP image sizes are dropped. Sets
    /// Software and, for DNG outputs, ProfileName. Emits copyFinished when the output was
    /// written, else copyFailed with the reason; returns the same answer. Nothing of one copy
    /// leaks into the next.
    bool copyMetadata(const QString &inputPath, const QString &outputPath, QColorSpace colorSpace);
    /// Writes the source's metadata map as indented JSON, then emits saveFinished.
    void saveMetadataToFile(const QString &inputPath, const QString &outputPath);

    /// Paths of ICC profile files of ProPhoto RGB and Adobe RGB in the application-data
    /// directory, written on first use; empty when that directory cannot be made.
    static QString proPhotoFile();
    static QString adobeFile();
    /// Drops the cached metadata of a path, for callers that replace that file.
    static void forgetCachedMetadata(const QString &filePath);

signals:
    void readFinished(QString filePath, QVariantMap metadata);
    void copyFinished(QString inputPath, QString outputPath);
    void saveFinished(QString outputPath);
    void copyFailed(QString inputPath, QString outputPath, QString error);

private:
    QVariantMap getMetadata(const QString &filePath, bool familyOne);
    /// The source's metadata map, from the cache when the file is unchanged.
    QVariantMap sourceMetadata(const QString &inputPath);
    QString lastError();
    /// Creates the handle with the options of every read.
    void start();
    /// Waits until a start on the preparation thread is over; the handle is then settled.
    void awaitStart();

    ExifTool *m_handle = nullptr;
    std::thread m_start;
};
