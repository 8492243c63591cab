#include "generatedfile.h"

#include <QFile>
#include <QSaveFile>

bool GeneratedFile::write(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A full disk cuts a write short without an error, or fails a buffered one only at the
    // flush; commit() would keep what was written.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool GeneratedFile::writeIfChanged(const QString &path, const QByteArray &bytes) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    return write(path, bytes);
}
