/*
 * Serves hosts that hand over images as files, by driving a reader, a writer and a settings store.
 * loadImage() points the reader at a path, and the result comes back later through the reader's
 * signals, which are filtered here before they go out as the channel's own. Saving goes through
 * the writer in the same way. In plug-in mode a save also takes over the source file's encoding,
 * and a failed save is noted in a report file named by the environment.
 */
#include "filechannel.h"

#include <imagedatakeys.h>

#include "timagereader.h"
#include "timageutils.h"
#include "timagewriter.h"

#include <OpenImageIO/imageio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

/// Names the file in which a host's plug-in collects the results that could not be saved.
constexpr const char *kReportVariable = "VELMORA_HOST_REPORT";

/// The writer options that keep the file's own sample depth and, where it names one, its
/// compression; empty when its header cannot be read.
QVariantMap sourceEncoding(const QString &path) {
    const auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
    if (!in) {
        qWarning() << "Could not read the host image's encoding:" << path
                   << QString::fromStdString(OIIO::geterror());
        return {};
    }
    const OIIO::ImageSpec &spec = in->spec();
    QVariantMap encoding;
    // Without the attribute the depth follows from the sample type: a two-byte format gives 2 * 8
    // = 16. Other depths, such as 12 or 32, are left out, so the caller's own option stands.
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size()) * 8);
    if (bits == 8 || bits == 16)
        encoding.insert(QStringLiteral("oiio:BitsPerSample"), bits);
    const std::string compression = spec.get_string_attribute("compression");
    if (!compression.empty())
        encoding.insert(QStringLiteral("compression"), QString::fromStdString(compression));
    return encoding;
}

} // namespace

FileChannel::FileChannel(const LaunchArguments &launch, QObject *parent) :
    HostChannel(parent), m_launch(launch), m_reader(new TImageReader(this)), m_writer(new TImageWriter(this)),
    m_utils(new TImageUtils(this)) {
    connect(m_reader, &TImageReader::imagedataChanged, this, &FileChannel::readerDelivered);
    connect(m_reader, &TImageReader::errorChanged, this, &FileChannel::readerFailed);
    connect(m_reader, &TImageReader::statusChanged, this, [this] { emit status(m_reader->status()); });
    connect(m_writer, &TImageWriter::imageSaved, this,
            [this](const QString &outputPath) { emit imageSaved(outputPath); });
    connect(m_writer, &TImageWriter::writeProgress, this, &HostChannel::savingProgress);
    connect(m_writer, &TImageWriter::errorSaving, this, &HostChannel::savingError);
    if (isPluginMode())
        connect(m_writer, &TImageWriter::errorSaving, this, &FileChannel::reportToHost);
}

FileChannel::~FileChannel() = default;

void FileChannel::loadImage(const QString &id, bool exportingDng) {
    // A DNG keeps the camera's own colour; the profile is applied only to what is shown.
    m_reader->setProperty("applyCameraProfile", !exportingDng);
    if (m_reader->filepath() == id)
        m_reader->reload();
    else
        m_reader->setFilepath(id);
}

// Takes only a result that belongs to the path the reader is set to now: if A is delivered after
// loadImage() has moved on to B, nothing is announced for A.
void FileChannel::readerDelivered() {
    const QVariantMap imageData = m_reader->imagedata();
    const QString id = imageData.value(ImageDataKeys::kFilepath).toString();
    if (!id.isEmpty() && id == m_reader->filepath())
        emit imageLoaded(id, imageData);
}

// An empty error text is no failure, so a change to it is not passed on.
void FileChannel::readerFailed() {
    if (!m_reader->error().isEmpty())
        emit loadFailed(m_reader->filepath(), m_reader->error());
}

void FileChannel::saveImage(std::shared_ptr<ImageData> image, const QString &inputPath,
                            const QString &outputPath, const QVariantMap &imageData,
                            const QVariantMap &options) {
    // A copy, so that the source's encoding can replace keys of the same name: with 8 bits asked
    // for and a 16-bit source, 16 goes to the writer. An empty encoding changes nothing. "a.TIF"
    // saved as "a.tif" counts as the same format.
    QVariantMap writerOptions = options;
    // The host gets its file back as it knows it: in its format, depth and compression.
    if (isPluginMode() &&
        QFileInfo(inputPath).suffix().compare(QFileInfo(outputPath).suffix(), Qt::CaseInsensitive) == 0)
        writerOptions.insert(sourceEncoding(inputPath));
    emit m_writer->saveImage(std::move(image), inputPath, outputPath, imageData, writerOptions);
}

void FileChannel::reportToHost(const QString &outputPath, const QString &error) {
    const QByteArray report = qgetenv(kReportVariable);
    if (report.isEmpty())
        return;
    // Only a private file the plug-in made: nothing is created, no link followed.
    const int fd = ::open(report.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        qWarning() << "Cannot report a failed save to the host:" << report << std::strerror(errno);
        return;
    }
    struct stat st {};
    // A line break inside the path or the error becomes a space before the closing one is added,
    // so one failure stays one line of the report.
    const QByteArray line = (outputPath + QStringLiteral(": ") + error).toUtf8().replace('\n', ' ') + '\n';
    // The checks look at the open descriptor, not at the path, so they concern the very file that
    // is written to. The mode test wants no bits for group and others: 0600 passes, 0644 leaves
    // 0044 and is refused.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0077) == 0) {
        if (::write(fd, line.constData(), std::size_t(line.size())) != line.size())
            qWarning() << "Cannot report a failed save to the host:" << report << std::strerror(errno);
    } else {
        qWarning() << "Not reporting a failed save into a file that is not private:" << report;
    }
    ::close(fd);
}

void FileChannel::handBackUnchanged(const QString &id) {
    if (!isPluginMode() || !m_launch.files.contains(id))
        return;
    qInfo() << "Handing the image back unchanged, it needs no edits:" << id;
    QFile file(id);
    // ReadWrite opens without truncating, so the contents survive, and setFileTime() needs the
    // file open.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
        qWarning() << "Could not mark the image as handed back:" << id << file.errorString();
}

QVariantMap FileChannel::loadSettings(const QString &id) {
    return m_store.load(id);
}

void FileChannel::saveSettings(const QString &id, const QVariantMap &controls) {
    m_store.save(id, controls);
}

QSize FileChannel::imageSize(const QString &id) {
    return m_utils->imageSize(id);
}
