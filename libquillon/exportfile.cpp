#include "exportfile_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

/// Temporary names: prefix, owning process id, its start time, a random part, the suffix.
const QString kPrefix = QStringLiteral(".velmora-export-");
constexpr int kRandomLength = 8;
constexpr int kCreateAttempts = 100;
/// More numbered names than this for one output means something else is wrong.
constexpr int kMaxNumber = 100000;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

/// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), which
/// tells a process from a later one that got the same id. -1 when it cannot be read.
qlonglong processStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold blanks and parentheses; the fields after it do not.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    constexpr int kStartField = 22 - 3; // fields after the name begin with field 3
    bool ok = false;
    const qlonglong start = fields.value(kStartField).toLongLong(&ok);
    return ok ? start : -1;
}

qlonglong ownStart() {
    static const qlonglong start = processStart(::getpid());
    return start;
}

/// Whether the process that created a temporary file with this id and start time still runs.
/// When that cannot be told, it is taken to run: a file of a running export is never removed.
bool ownerRuns(qint64 pid, qlonglong start) {
    const qlonglong current = processStart(pid);
    if (current >= 0)
        return current == start;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

QString randomPart() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < kRandomLength; ++i)
        text += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))]);
    return text;
}

/// A fresh temporary name beside destination: prefix, owning process and its start time, a
/// random part and the destination's suffix.
QString temporaryName(const QString &destination) {
    const QFileInfo info(destination);
    // Built by concatenation: a folder may hold "%1" in its name.
    QString name = info.absolutePath() + QLatin1Char('/') + kPrefix + QString::number(::getpid()) +
                   QLatin1Char('-') + QString::number(ownStart()) + QLatin1Char('-') + randomPart();
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return name;
}

/// Flushes the file to the disk, so that a published name never stands for data that a crash
/// of the machine would lose.
bool flush(const QString &path, QString *error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("cannot flush %1: %2").arg(path, errnoText());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

/// Links temporary in under name unless name exists; 0 or the errno of the failure.
int publishAs(const QByteArray &temporary, const QByteArray &name) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(temporary.constData(), name.constData()) != 0)
        return errno;
    if (::unlink(temporary.constData()) != 0)
        qWarning() << "Could not remove the second name of a published output:"
                   << QFile::decodeName(temporary);
    return 0;
}

} // namespace

namespace ExportFile {

bool sameEntry(const QString &a, const QString &b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.fileName() != second.fileName())
        return false;
    struct stat firstFolder {};
    struct stat secondFolder {};
    if (::stat(QFile::encodeName(first.absolutePath()).constData(), &firstFolder) != 0 ||
        ::stat(QFile::encodeName(second.absolutePath()).constData(), &secondFolder) != 0)
        return false;
    return firstFolder.st_dev == secondFolder.st_dev && firstFolder.st_ino == secondFolder.st_ino;
}

Temporary createTemporary(const QString &destination, QString *error) {
    Temporary temporary;
    const QString folder = QFileInfo(destination).absolutePath();
    temporary.fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temporary.fd >= 0) {
        temporary.writePath = QStringLiteral("/proc/self/fd/%1").arg(temporary.fd);
        return temporary;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const QString name = temporaryName(destination);
        // Exclusive and not following links: nothing planted under the name is written through.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary.writePath = temporary.path = name;
            return temporary;
        }
        if (errno != EEXIST) {
            *error = errnoText();
            return temporary;
        }
    }
    *error = QStringLiteral("no free temporary name");
    return temporary;
}

bool giveName(Temporary &temporary, const QString &destination, QString *error) {
    if (temporary.fd < 0)
        return !temporary.path.isEmpty();
    const QByteArray unnamed = QFile::encodeName(temporary.writePath);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const QString name = temporaryName(destination);
        if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            ::close(std::exchange(temporary.fd, -1));
            temporary.writePath = temporary.path = name;
            return true;
        }
        if (errno != EEXIST) {
            *error = errnoText();
            return false;
        }
    }
    *error = QStringLiteral("no free temporary name");
    return false;
}

int removeStale(const QString &folder) {
    const QStringList names =
        QDir(folder).entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &name : names) {
        const QStringList fields = name.mid(kPrefix.size()).split(QLatin1Char('-'));
        bool pidOk = false;
        bool startOk = false;
        const qint64 pid = fields.value(0).toLongLong(&pidOk);
        const qlonglong start = fields.value(1).toLongLong(&startOk);
        if (!pidOk || !startOk || pid <= 0 || ownerRuns(pid, start))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            qInfo() << "Removed the temporary file of an export that did not finish:" << path;
            ++removed;
        }
    }
    return removed;
}

QString numberedPath(const QString &path, int k) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("-%1").arg(k);
    if (dot <= slash)
        return path + number;
    return path.left(dot) + number + path.mid(dot);
}

bool replace(const QString &temporary, const QString &destination, QString *error) {
    const QByteArray target = QFile::encodeName(destination);
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::chmod(QFile::encodeName(temporary).constData(), existing.st_mode & 07777) != 0) {
        *error = QStringLiteral("cannot set the permissions of %1: %2").arg(temporary, errnoText());
        return false;
    }
    if (!flush(temporary, error))
        return false;
    // rename replaces the entry itself: a symbolic link there is not followed.
    if (std::rename(QFile::encodeName(temporary).constData(), target.constData()) != 0) {
        *error = errnoText();
        return false;
    }
    return true;
}

QString publishNew(const QString &temporary, const QString &destination, QString *error) {
    if (!flush(temporary, error))
        return QString();
    const QByteArray source = QFile::encodeName(temporary);
    for (int k = 0; k < kMaxNumber; ++k) {
        const QString candidate = k == 0 ? destination : numberedPath(destination, k);
        const int failure = publishAs(source, QFile::encodeName(candidate));
        if (failure == 0)
            return candidate;
        if (failure != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(failure));
            return QString();
        }
    }
    *error = QStringLiteral("no free name for %1").arg(destination);
    return QString();
}

void discard(Temporary &temporary) {
    if (temporary.fd >= 0)
        ::close(std::exchange(temporary.fd, -1)); // an unnamed file goes with its last descriptor
    if (!temporary.path.isEmpty() && ::unlink(QFile::encodeName(temporary.path).constData()) != 0 &&
        errno != ENOENT)
        qCritical() << "Could not remove temporary output:" << temporary.path;
    temporary = Temporary();
}

} // namespace ExportFile
