#pragma once

#include "hostchannel.h"
#include "hostsettingsstore.h"
#include "launcharguments.h"

class TImageReader;
class TImageUtils;
class TImageWriter;

/// The channel of hosts that pass image files: an external editor that started us with
/// --editor=NAME and its files (plug-in mode), or a start by the user (files given on the
/// command line, no plug-in mode). Images are read with an image reader of its own, results
/// written with an image writer of its own, which replaces the host's file in one step.
class FileChannel : public HostChannel {
    Q_OBJECT
public:
    explicit FileChannel(const LaunchArguments &launch, QObject *parent = nullptr);
    ~FileChannel() override;

    bool isPluginMode() const override { return m_launch.host == LaunchArguments::Host::Editor; }
    QString displayName() const override { return m_launch.editorName; }
    bool isSilent() const override { return isPluginMode() && m_launch.silent; }
    bool resizingSupported() const override { return !isPluginMode() || !m_launch.noResize; }

    QStringList launchImages() const override { return m_launch.files; }

    void loadImage(const QString &id, bool exportingDng) override;
    /// In plug-in mode a result in the format of its input keeps the input's sample depth and
    /// compression, whatever the options say: the host has no export choices to offer.
    void saveImage(std::shared_ptr<ImageData> image, const QString &inputPath, const QString &outputPath,
                   const QVariantMap &imageData, const QVariantMap &options) override;
    /// The file stays as it is; only its modification time is renewed, which is how a host
    /// that watches its files sees the result come back.
    void handBackUnchanged(const QString &id) override;
    QVariantMap loadSettings(const QString &id) override;
    void saveSettings(const QString &id, const QVariantMap &controls) override;
    QSize imageSize(const QString &id) override;

private:
    void readerDelivered();
    /// Tells the host's plug-in, through the report file it named in the environment, which
    /// result could not be saved and why.
    void reportToHost(const QString &outputPath, const QString &error);
    void readerFailed();

    const LaunchArguments m_launch;
    const HostSettingsStore m_store;
    TImageReader *m_reader; // child
    TImageWriter *m_writer; // child
    TImageUtils *m_utils;   // child
};
