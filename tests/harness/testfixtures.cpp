/*
 * Resolves fixture names against a folder fixed at compile time when the macro is defined, else
 * read from the environment on each call, and puts files where tests may write.
 */
#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestFixtures {

QString path(const QString &relative) {
#ifdef VELMORA_FIXTURES_DIR
    return QDir(QStringLiteral(VELMORA_FIXTURES_DIR)).absoluteFilePath(relative);
#else
    return QDir(qEnvironmentVariable("VELMORA_FIXTURES_DIR")).absoluteFilePath(relative);
#endif
}

QString copy(const QString &relative, const QString &dir, const QString &newName) {
    const QString source = path(relative);
    const QString target =
        QDir(dir).absoluteFilePath(newName.isEmpty() ? QFileInfo(source).fileName() : newName);
    // QFile::copy never overwrites, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QString();
    // The copy takes over the source's permissions, so one of a read-only fixture would be
    // read-only too.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

bool makeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace TestFixtures
