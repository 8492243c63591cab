// Fuzzes the raw decoding road: LibRaw's decode of arbitrary bytes, the raw data snapshot
// and parse, and the pipeline's demosaicing of whatever mosaic came out.
#include <imagedata.h>
#include <rawdecoder.h>
#include <texiftoolmetadata.h>
#include <trawdata.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QString inputPath() {
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz_rawdecoder_%1.raw").arg(getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed)
    QFile file(inputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    // An input that did not reach the file whole would decode an older or shorter one.
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.flush())
        return 0;
    file.close();

    const TExifToolMetadata metadata(QVariantMap{{QStringLiteral("EXIF:PhotometricInterpretation"), 32803}});
    for (bool pipeline : {true, false}) {
        RawDecoder decoder;
        ImageData image;
        if (!decoder.decode(file.fileName(), pipeline, image))
            continue;
        TRawData raw(decoder.data(), metadata, decoder.isMosaic());
        raw.parse(metadata);
        if (decoder.isMosaic() && image.width() * qint64(image.height()) < 4'000'000)
            raw.bayer2rgb(image.mat());
    }
    return 0;
}
