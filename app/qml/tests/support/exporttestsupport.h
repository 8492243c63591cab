#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/// What the export's QML tests need beyond QML: a fresh temporary folder per test, fixture
/// copies in it, files listed, and the reference tools' view of a written file. A QML
/// singleton (module ExportTestSupport), used on the GUI thread only.
class ExportTestSupport : public QObject {
    Q_OBJECT
public:
    explicit ExportTestSupport(QObject *parent = nullptr);
    ~ExportTestSupport() override;

    /// A new empty folder; the one made before is removed.
    Q_INVOKABLE QString newFolder();
    /// Copies tests/fixtures/<fixture> to folder/<name>; returns the copy's path, empty on failure.
    Q_INVOKABLE QString copyFixture(const QString &fixture, const QString &folder, const QString &name) const;
    /// Makes a folder with its parents; false on failure.
    Q_INVOKABLE bool makeFolder(const QString &path) const;
    /// Writes a small file at path (a stand-in for an existing output); false on failure.
    Q_INVOKABLE bool touch(const QString &path) const;
    /// The names in a folder, sorted.
    Q_INVOKABLE QStringList fileNames(const QString &folder) const;
    /// Every file below folder, recursively, as paths relative to it.
    Q_INVOKABLE QStringList filesBelow(const QString &folder) const;
    /// oiiotool's "WxH, n channel" summary of a file, empty when it cannot read it.
    Q_INVOKABLE QString oiioSummary(const QString &path) const;
    /// Path of a screenshot under the build tree (created folder).
    Q_INVOKABLE QString screenshotPath(const QString &fileName) const;
    /// Sets one tag with exiftool (for example "XMP-dc:Creator"); false on failure.
    Q_INVOKABLE bool setTag(const QString &path, const QString &tag, const QString &value) const;
    /// One tag as exiftool prints it (-s3), empty when absent.
    Q_INVOKABLE QString exifTag(const QString &path, const QString &tag) const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};
