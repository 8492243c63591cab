#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

/// The settings records that hosts keep with their images, in a per-user store: one JSON file
/// per image, named by a hash of the image's absolute path, under the application's data
/// directory. Nothing is ever written beside the image. Usable from any one thread at a time.
class HostSettingsStore {
public:
    /// A store in directory; by default "host-settings" in the application's data directory,
    /// looked up at each use (the application's names may be set after construction).
    explicit HostSettingsStore(const QString &directory = QString());

    /// The record of imagePath as the window reads it: {"version": 0} when none is stored.
    QVariantMap load(const QString &imagePath) const;
    /// Writes the record of a controls map for imagePath in one step; false with a log line
    /// when the store cannot be written.
    bool save(const QString &imagePath, const QVariantMap &controls) const;

    /// The version-1 record of a controls map: each entry but the Autopilot status and
    /// proposal as JSON text (the brush strokes apart, as "maskStrokes") and "manual".
    static QVariantMap recordOf(const QVariantMap &controls);
    /// The controls a record restores: its known entries that hold JSON maps of the right field
    /// types, each merged over the entry of that name in controls (top-level keys replaced), and
    /// the brush strokes put back into the subject settings. What fails a check is logged and
    /// left out. Empty when the record restores nothing: none stored, another version, or
    /// settings the user did not set by hand. fixedSize is the image size of a host that takes
    /// no resized results: Enhance is then restored at scale 1 and that size.
    static QVariantMap restoredControls(const QVariantMap &record, const QVariantMap &controls,
                                        const std::optional<QSize> &fixedSize);
    /// The file that holds the record of imagePath.
    QString fileOf(const QString &imagePath) const;

private:
    QString directory() const;

    QString m_directory;
};
