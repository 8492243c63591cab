#include "exportfile_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

/// The permissions of a newly created file: 0666 less the process's umask (read from
/// /proc, since umask(2) can only be read by changing it, which races with other threads).
QFileDevice::Permissions newFilePermissions() {
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
                break;
            }
        }
    }
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &[bit, permission] : bits)
        if (mode & bit)
            permissions |= permission;
    if (permissions & QFileDevice::ReadOwner)
        permissions |= QFileDevice::ReadUser;
    if (permissions & QFileDevice::WriteOwner)
        permissions |= QFileDevice::WriteUser;
    return permissions;
}

} // namespace

namespace ExportFile {

bool sameFile(const QString &a, const QString &b) {
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString destinationOf(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString createSibling(const QString &destination, QString *error) {
    const QFileInfo info(destination);
    const QString suffix = info.suffix();
    QString name = QStringLiteral("%1/.%2.XXXXXX").arg(info.absolutePath(), info.completeBaseName());
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    QTemporaryFile file(name);
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = file.errorString();
        return QString();
    }
    file.close();
    return file.fileName();
}

bool replace(const QString &temporary, const QString &destination, QString *error) {
    const QFileDevice::Permissions permissions =
        QFileInfo::exists(destination) ? QFile::permissions(destination) : newFilePermissions();
    if (!QFile::setPermissions(temporary, permissions)) {
        *error = QStringLiteral("cannot set the permissions of %1").arg(temporary);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) !=
        0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void discard(const QString &temporary) {
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary))
        qCritical() << "Could not remove temporary output:" << temporary;
}

} // namespace ExportFile
