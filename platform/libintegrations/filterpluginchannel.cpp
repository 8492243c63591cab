/*
 * Runs one editing session over the filter plug-in's shared segments. The constructor opens and
 * checks them and writes a file copy of the image; after that loads are built from the planes,
 * saves write into them and settings go to the parameters record. Two members steer the rest: a
 * non-empty m_error means the image segments are not used, and m_answered means the session takes
 * no more results. The status is given once, through answer(), and whichever of save, hand-back,
 * failure or cleanup() comes first decides it.
 */
#include "filterpluginchannel.h"

#include "filterimageexchange.h"

#include <imagedatakeys.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>

namespace {

using namespace filterchannel;

/// How long the settings wait for the plug-in's hold on the parameters record.
constexpr std::chrono::milliseconds kMutexTimeout(5000);
constexpr const char *kHostName = "Photoshop";
/// Well inside the plug-in's bound for a session without progress.
constexpr std::chrono::milliseconds kHeartbeatInterval(2000);

constexpr QLatin1String kCopyFolderPrefix("Velmora_Lumicor_PS_Plugin-");

/// True while the process that made a copy folder runs this program.
bool isOwnerRunning(const QString &folderName) {
    bool ok = false;
    // The folder name ends in a process number, such as 4711. A name without a positive number
    // there has no owner and counts as abandoned.
    const qint64 pid = folderName.mid(kCopyFolderPrefix.size()).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    // The number may since belong to some other program, so the process must also run the same
    // executable. The link reads as empty once the process is gone.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return !exe.isEmpty() && exe == QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

/// Removes the copy folders that sessions killed before they could tidy up have left.
void removeAbandonedCopies(const QDir &channelDir) {
    const QStringList folders =
        channelDir.entryList({kCopyFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        if (!isOwnerRunning(name))
            QDir(channelDir.filePath(name)).removeRecursively();
    }
}

/// A folder of this process's own in the channel's private directory; empty on failure.
QString makeCopyFolder() {
    const QDir channelDir(QString::fromStdString(ChannelDirectory::path()));
    removeAbandonedCopies(channelDir);
    const QString folder =
        channelDir.filePath(kCopyFolderPrefix + QString::number(QCoreApplication::applicationPid()));
    // isOwnerRunning() is true for this process itself, so a leftover under the same number
    // survives the sweep above and has to go here, or mkdir() fails on it.
    QDir(folder).removeRecursively();
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return folder;
}

} // namespace

FilterPluginChannel::FilterPluginChannel(QObject *parent) : HostChannel(parent) {
    open();
    // A session that failed to open gets no heartbeat; with m_param missing, the timer's lambda
    // would have no record to advance.
    if (m_answered)
        return;
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { advanceProgress(*m_param->elements()); });
    m_heartbeat.start(kHeartbeatInterval);
}

FilterPluginChannel::~FilterPluginChannel() {
    cleanup();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

void FilterPluginChannel::open() {
    try {
        m_param = std::make_unique<CVQIPC<IPCParams>>(kParamName, 0);
    } catch (const ChannelError &e) {
        // Without the param segment nobody can be told; the session runs without a host image.
        m_error = QStringLiteral("Cannot open the plug-in's channel: ") + QString::fromUtf8(e.what());
        qCritical().noquote() << m_error;
        // Set without a call of answer(), which needs the record; it keeps the heartbeat and later
        // results off.
        m_answered = true;
        return;
    }
    try {
        if (m_param->count() != 1)
            throw ChannelError("the parameters segment holds more than one record");
        const IPCParams &ipc = *m_param->elements();
        // Later loops compute addresses from these numbers without further checks, so the row
        // length has to be the expected one and the planes must hold exactly count bytes.
        const std::int64_t count = planeCount(ipc.width, ipc.height);
        if (count < 0 || ipc.rowBytes != planeRowBytes(ipc.width))
            throw ChannelError("the image geometry is not valid");
        m_icc = std::make_unique<CVQIPC<unsigned char>>(kSrcIccName, 0);
        if (ipc.iccSize < 0 || std::uint64_t(ipc.iccSize) > m_icc->count())
            throw ChannelError("the colour profile does not fit its segment");
        for (int p = 0; p < 3; ++p) {
            m_planes[p] = std::make_unique<CVQIPC<unsigned char>>(kPlaneNames[p], 0);
            if (m_planes[p]->count() != std::uint64_t(count))
                throw ChannelError(std::string(kPlaneNames[p]) + ": size does not match the image");
        }
        if (ipc.hasMask) {
            m_mask = std::make_unique<CVQIPC<unsigned char>>(kMaskName, 0);
            if (m_mask->count() != std::uint64_t(count))
                throw ChannelError(std::string(kMaskName) + ": size does not match the image");
        }
        m_folder = makeCopyFolder();
        if (m_folder.isEmpty())
            throw ChannelError("cannot make a private folder for the host image");
        // The window's file helpers (name, size, thumbnail) get a real file; the pixels the
        // window works on come from the segments.
        const unsigned char *planes[3] = {m_planes[0]->elements(), m_planes[1]->elements(),
                                          m_planes[2]->elements()};
        const std::shared_ptr<ImageData> image =
            FilterImageExchange::imageFromPlanes(ipc, planes, nullptr, QByteArray());
        cv::Mat bgr;
        // imwrite() takes the channels in BGR order; without the swap red and blue would change
        // places in the copy.
        cv::cvtColor(image->mat(), bgr, cv::COLOR_RGB2BGR);
        m_imagePath = QDir(m_folder).filePath(QStringLiteral("%1 image.tif").arg(displayName()));
        if (!cv::imwrite(QFile::encodeName(m_imagePath).toStdString(), bgr))
            throw ChannelError("cannot write the host image's copy");
    } catch (const ChannelError &e) {
        m_error = QStringLiteral("Cannot use the plug-in's channel: ") + QString::fromUtf8(e.what());
        qCritical().noquote() << m_error;
        answer(statusFailed, m_error);
    }
}

QString FilterPluginChannel::displayName() const {
    return QString::fromLatin1(kHostName);
}

bool FilterPluginChannel::isSilent() const {
    return m_param && m_error.isEmpty() && m_param->elements()->mode == 0;
}

QStringList FilterPluginChannel::launchImages() const {
    return m_error.isEmpty() ? QStringList{m_imagePath} : QStringList();
}

QVariantMap FilterPluginChannel::imageDataOf(const QString &id, bool exportingDng) const {
    const IPCParams &ipc = *m_param->elements();
    const unsigned char *planes[3] = {m_planes[0]->elements(), m_planes[1]->elements(),
                                      m_planes[2]->elements()};
    // The segment may be longer than the profile, so iccSize sets the length; open() has checked
    // it against the segment.
    const QByteArray icc(reinterpret_cast<const char *>(m_icc->elements()), ipc.iccSize);
    // Builds a new image from the planes on every load, so edits to it do not reach the host's
    // pixels before saveImage().
    const std::shared_ptr<ImageData> image =
        FilterImageExchange::imageFromPlanes(ipc, planes, m_mask ? m_mask->elements() : nullptr, icc);
    QVariantMap colorInfo;
    if (ipc.grayscale)
        colorInfo.insert(ImageDataKeys::kGrayscale, true);
    return {{ImageDataKeys::kUid, id},
            {ImageDataKeys::kFilepath, id},
            {ImageDataKeys::kImage, QVariant::fromValue(image)},
            {ImageDataKeys::kMetadata, QVariantMap()},
            {ImageDataKeys::kColorInfo, colorInfo},
            // The reading options as asked, like every reader records them: the window reads
            // again when they differ from what an export needs.
            {ImageDataKeys::kApplyCameraProfile, !exportingDng},
            {ImageDataKeys::kApplyLensCorrection, false}};
}

void FilterPluginChannel::loadImage(const QString &id, bool exportingDng) {
    // Answered on the next turn of the event loop, like every other channel.
    QTimer::singleShot(0, this, [this, id, exportingDng] {
        // Checked when the timer fires, not when the load was asked for, so an answer given in
        // between turns it into a failure. After a save the planes hold the result and no longer
        // the host's image.
        if (!m_error.isEmpty() || m_answered)
            emit loadFailed(id,
                            m_error.isEmpty() ? QStringLiteral("The host has its answer already.") : m_error);
        else if (id != m_imagePath)
            emit loadFailed(id, QStringLiteral("Not the host's image: ") + id);
        else
            emit imageLoaded(id, imageDataOf(id, exportingDng));
    });
}

void FilterPluginChannel::saveImage(std::shared_ptr<ImageData> image, const QString &inputPath,
                                    const QString &outputPath, const QVariantMap &imageData,
                                    const QVariantMap &options) {
    Q_UNUSED(inputPath)
    Q_UNUSED(imageData)
    Q_UNUSED(options)
    QString error;
    // These tests come before the planes are touched: with m_error set, some of the pointers used
    // below may be null.
    if (!m_error.isEmpty())
        error = m_error;
    else if (m_answered)
        error = QStringLiteral("The host has its answer already.");
    else if (!image || image->empty())
        error = QStringLiteral("There is no result to hand back.");
    if (error.isEmpty()) {
        unsigned char *planes[3] = {m_planes[0]->elements(), m_planes[1]->elements(),
                                    m_planes[2]->elements()};
        error = FilterImageExchange::planesFromImage(*image, *m_param->elements(), planes,
                                                     m_mask ? m_mask->elements() : nullptr);
    }
    if (!error.isEmpty()) {
        // The session stays unanswered after a failed save, so another attempt or a cancel is
        // still possible. outputPath only labels the signals; no file is written to it.
        emit savingError(outputPath, error);
        return;
    }
    emit savingProgress(outputPath, 1.0);
    // Whoever hears of the result may still store its settings with it (the window does):
    // the plug-in takes the parameters as soon as it reads the status, so that goes last.
    emit imageSaved(outputPath);
    // saveSettings() refuses from here on, so a listener reached over a queued connection would
    // come too late with its settings.
    answer(statusSuccess);
}

void FilterPluginChannel::handBackUnchanged(const QString &id) {
    if (!m_error.isEmpty() || m_answered || id != m_imagePath)
        return;
    qInfo() << "Handing the image back unchanged, it needs no edits:" << id;
    // The planes were only read so far, so success gives the host its own pixels.
    answer(statusSuccess);
}

QVariantMap FilterPluginChannel::loadSettings(const QString &id) {
    if (!m_error.isEmpty() || id != m_imagePath)
        return {{QStringLiteral("version"), 0}};
    return FilterImageExchange::settingsOf(m_param->elements()->params);
}

void FilterPluginChannel::saveSettings(const QString &id, const QVariantMap &controls) {
    if (!m_error.isEmpty() || m_answered || id != m_imagePath)
        return;
    // Blocks the calling thread for at most five seconds. On a timeout the controls are dropped
    // with a warning and the session goes on.
    if (!m_param->lockFor(kMutexTimeout)) {
        qWarning() << "The host holds its settings; they are not stored";
        return;
    }
    const QString warning = FilterImageExchange::storeSettings(controls, m_param->elements()->params);
    m_param->unlock();
    if (!warning.isEmpty())
        qWarning().noquote() << warning;
}

QSize FilterPluginChannel::imageSize(const QString &id) {
    if (!m_error.isEmpty() || id != m_imagePath)
        return QSize(-1, -1);
    return QSize(m_param->elements()->width, m_param->elements()->height);
}

void FilterPluginChannel::cleanup() {
    if (!m_answered)
        answer(statusCancelled);
}

void FilterPluginChannel::answer(std::uint8_t status, const QString &message) {
    // Later calls do nothing, so cleanup() and the destructor may follow a finished save.
    if (m_answered || !m_param)
        return;
    IPCParams &ipc = *m_param->elements();
    // One byte stays free for the closing zero, and longer texts are cut.
    const QByteArray text = message.toUtf8().left(int(sizeof ipc.message) - 1);
    std::memset(ipc.message, 0, sizeof ipc.message);
    std::memcpy(ipc.message, text.constData(), std::size_t(text.size()));
    // The plug-in may read the record as soon as the status changes, so the message has to be
    // complete by then.
    storeStatus(ipc, status);
    m_answered = true;
    m_heartbeat.stop();
}
