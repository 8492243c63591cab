#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class ImageData;
class LensCorrection;
class TExifTool;
class TMetadata;
class TRawData;
struct ImageReadRequest;

/// Turns one image file into the image-data map. Lives in the worker thread of a
/// TImageReader and is driven only by queued calls of `readMetadata` and `loadImage`; it keeps
/// no state between requests but its ExifTool. Each read ends in exactly one `metadataRead`,
/// each load in exactly one `imageLoaded` or one `error`.
class TImageReaderWorker : public QObject {
    Q_OBJECT
public:
    explicit TImageReaderWorker(QObject *parent = nullptr);
    ~TImageReaderWorker() override;

    /// Whether the file may go through the system's own raw pipeline (cached for RAF and DNG).
    bool canOpenInRAWPipeline(const QString &path, const TMetadata &metadata) const;

signals:
    void imageLoaded(QVariantMap imageData);
    /// filePath is the request's path, so that the reader can drop errors of a request it has
    /// already left.
    void error(QString error, QString filePath);
    void statusChanged(QString status);
    /// The file's metadata map, empty when the file could not be read.
    void metadataRead(QString filePath, QVariantMap metadata);
    /// The metadata that prepareMetadataRead put into the cache, which tells the read's size
    /// before the read is asked for.
    void metadataPrepared(QString filePath, QVariantMap metadata);

public slots:
    /// Starts the ExifTool and fills the metadata cache with filePath's, without metadataRead;
    /// answered by metadataPrepared.
    void prepareMetadataRead(QString filePath);
    void readMetadata(QString filePath);
    void loadImage(QString filePath, QVariantMap metadata, QVariantMap options);
    void loadImage(QString filePath, QVariantMap metadata);

private:
    TExifTool *getExiftool();
    void readImage(ImageReadRequest &request);
    void openImage(ImageReadRequest &request);
    void readPixels(ImageReadRequest &request);
    /// Reads CMYK separations and turns them into sRGB with the file's colour profile.
    void readCmykPixels(ImageReadRequest &request);
    void decodeRawPixels(ImageReadRequest &request);
    void developRawFile(ImageReadRequest &request);
    void handleOrientation(ImageReadRequest &request);
    void handleCropping(ImageReadRequest &request);
    void handleLensCorrection(ImageReadRequest &request);
    void handleColor(ImageReadRequest &request);

    std::unique_ptr<TExifTool> m_exiftool;
    bool m_preparing = false; // a read of prepareMetadataRead, announced by metadataPrepared
};
