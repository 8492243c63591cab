#pragma once

#include <QColorSpace>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TExifTool;

/// Copies a source's metadata onto a written output with an ExifTool interpreter of its own,
/// on the thread it lives on. The writer keeps several, so that copies for different outputs
/// run side by side.
class MetadataCopier : public QObject {
    Q_OBJECT
public:
    explicit MetadataCopier(QObject *parent = nullptr);
    ~MetadataCopier() override;

public slots:
    /// Starts the interpreter, readied for copies from files like samples, unless it runs
    /// already; returns at once.
    void prepare(const QStringList &samples);
    /// Copies inputPath's metadata onto writtenPath, whose pixels are in colorSpace; answered
    /// by copied with the same id.
    void copy(quint64 id, const QString &inputPath, const QString &writtenPath,
              const QColorSpace &colorSpace);

signals:
    void copied(quint64 id, bool succeeded);

private:
    std::unique_ptr<TExifTool> m_exifTool;
};
