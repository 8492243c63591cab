#pragma once

#include "cvqipc.h"
#include "hostchannel.h"

#include <QTimer>

#include <memory>

/// The channel of the filter plug-in, which started us under its program name: the
/// document's planes, colour profile and stored parameters wait in the plug-in's shared
/// segments. The one image is offered as a 16-bit TIFF copy in a private folder of the
/// channel's directory, named after this process, so that the window's file helpers work on
/// it; a later session removes the folders of sessions whose process has gone (killed before
/// it could tidy up); loading, saving and the settings go to the segments.
/// The status byte is written last: 0 once a saved result has been reported (settings stored
/// while it is reported go back with it), 2 with a message when the segments cannot be used,
/// 1 when the session ends without a result. Until then the progress counter of the record
/// moves every few seconds, so that the plug-in can tell a working session from a hung one.
class FilterPluginChannel : public HostChannel {
    Q_OBJECT
public:
    explicit FilterPluginChannel(QObject *parent = nullptr);
    ~FilterPluginChannel() override;

    /// False when the plug-in's segments are not there: nobody waits for an answer.
    bool isPluginMode() const override { return m_param != nullptr; }
    QString displayName() const override;
    /// A replay without the dialog wants the result without the user's review.
    bool isSilent() const override;
    /// The result goes back into the host's planes: it keeps their size.
    bool resizingSupported() const override { return false; }

    QStringList launchImages() const override;
    void loadImage(const QString &id, bool exportingDng) override;
    void saveImage(std::shared_ptr<ImageData> image, const QString &inputPath, const QString &outputPath,
                   const QVariantMap &imageData, const QVariantMap &options) override;
    /// Answers success with the host's planes as they came.
    void handBackUnchanged(const QString &id) override;
    QVariantMap loadSettings(const QString &id) override;
    void saveSettings(const QString &id, const QVariantMap &controls) override;
    QSize imageSize(const QString &id) override;
    /// Answers the cancel status when no result was saved.
    void cleanup() override;

    /// Why the segments cannot be used; empty when they can.
    QString error() const { return m_error; }

private:
    void open();
    void answer(std::uint8_t status, const QString &message = QString());
    QVariantMap imageDataOf(const QString &id, bool exportingDng) const;

    std::unique_ptr<filterchannel::CVQIPC<filterchannel::IPCParams>> m_param;
    std::unique_ptr<filterchannel::CVQIPC<unsigned char>> m_icc;
    std::unique_ptr<filterchannel::CVQIPC<unsigned char>> m_planes[3];
    std::unique_ptr<filterchannel::CVQIPC<unsigned char>> m_mask;
    QString m_folder;
    QTimer m_heartbeat;
    QString m_imagePath;
    QString m_error;
    bool m_answered = false;
};
