// Build-time tool: turns a directory's worth of DNG camera profiles into the embedded
// profile set. Each profile is named by the camera-name rule that the metadata object
// applies to a photo's Make and Model, gzipped reproducibly (no name, no time stamp) and
// listed in a resource collection file under the prefix "/profiles".
//
// Usage: corwen-profileset <output directory> <collection file> <profile files...>

#include "cameraname.h"
#include "dcpreader.h"
#include "dngtags.h"
#include "generatedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace DngTags;
constexpr int kGzipWindowBits = 15 + 16; // raw deflate with a gzip header and trailer

void report(const QString &text) {
    std::fprintf(stderr, "corwen-profileset: %s\n", qPrintable(text));
}

// A gzip stream with a zero time stamp and no file name, so equal input gives equal bytes.
QByteArray gzip(const QByteArray &bytes) {
    z_stream s;
    std::memset(&s, 0, sizeof s);
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(qsizetype(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int result = deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return result == Z_STREAM_END ? out : QByteArray();
}

QString modelText(const DCPReader &reader) {
    QByteArray model;
    if (!reader.tagData(kUniqueCameraModel, &model))
        return QString();
    while (model.endsWith('\0'))
        model.chop(1);
    return QString::fromUtf8(model);
}

// The camera name a photo of this camera gets from its metadata. The file names of the
// profile set spell maker and model as the cameras write them; the UniqueCameraModel text
// often does not ("CANON EOS 5D MARK IV", "EOS 550D", a sister model's name), so it only
// serves when the file name gives nothing.
QString cameraName(const QString &path, const DCPReader &reader) {
    QString name = CameraName::fromMakeModel(QString(), QFileInfo(path).completeBaseName());
    if (name.isEmpty())
        name = CameraName::fromMakeModel(QString(), modelText(reader));
    // Resource names cannot hold "/", and no camera name holds "*".
    name.remove(QLatin1Char('*'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name.simplified();
}

QString xmlEscaped(const QString &text) {
    return text.toHtmlEscaped();
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: corwen-profileset <output directory> <collection file> <profiles...>\n");
        return 2;
    }
    const QDir outDir(QFile::decodeName(argv[1]));
    const QString collection = QFile::decodeName(argv[2]);
    QStringList inputs;
    for (int i = 3; i < argc; ++i)
        inputs << QFile::decodeName(argv[i]);
    // Sorted by file name, so that the profile kept for a shared name is always the same.
    std::sort(inputs.begin(), inputs.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });

    if (!outDir.mkpath(QStringLiteral("profiles"))) {
        report(QStringLiteral("cannot create %1").arg(outDir.filePath(QStringLiteral("profiles"))));
        return 1;
    }
    QMap<QString, QString> chosen; // camera name -> profile file
    for (const QString &path : inputs) {
        DCPReader reader;
        if (!reader.load(path)) {
            report(QStringLiteral("%1 is not a camera profile; left out").arg(path));
            continue;
        }
        quint32 count = 0;
        ImageFileDirectory::Type type;
        if (!reader.tagInfo(kColorMatrix1, count, type)) {
            report(QStringLiteral("%1 has no colour matrix; left out").arg(path));
            continue;
        }
        const QString name = cameraName(path, reader);
        if (name.isEmpty()) {
            report(QStringLiteral("%1 names no camera; left out").arg(path));
            continue;
        }
        if (chosen.contains(name)) {
            report(QStringLiteral("%1 and %2 are both named \"%3\"; keeping the first")
                       .arg(QFileInfo(chosen.value(name)).fileName(), QFileInfo(path).fileName(), name));
            continue;
        }
        chosen.insert(name, path);
    }

    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/profiles\">\n");
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it) {
        QFile in(it.value());
        if (!in.open(QIODevice::ReadOnly)) {
            report(QStringLiteral("cannot read %1").arg(it.value()));
            return 1;
        }
        const QByteArray packed = gzip(in.readAll());
        const QString file = QStringLiteral("profiles/") + it.key() + QStringLiteral(".gz");
        if (packed.isEmpty() || !GeneratedFile::writeIfChanged(outDir.filePath(file), packed)) {
            report(QStringLiteral("cannot write %1").arg(outDir.filePath(file)));
            return 1;
        }
        qrc +=
            QStringLiteral("  <file alias=\"%1.gz\">%2</file>\n").arg(xmlEscaped(it.key()), xmlEscaped(file));
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");

    // Files of an earlier, different set stay where they are (the build may still list
    // them as inputs), but the collection no longer names them.

    if (!GeneratedFile::write(collection, qrc.toUtf8())) {
        report(QStringLiteral("cannot write %1").arg(collection));
        return 1;
    }
    std::fprintf(stdout, "corwen-profileset: %d camera profiles\n", int(chosen.size()));
    return 0;
}
