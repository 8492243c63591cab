#include "craftedimages.h"

#include <QtEndian>

#include <algorithm>

#include <zlib.h>

namespace CraftedImages {

namespace {

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data) {
    const QByteArray body = type + data;
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    return bigEndian(quint32(data.size())) + body + bigEndian(crc);
}

} // namespace

QByteArray pngDeclaring(quint32 width, quint32 height) {
    QByteArray header = bigEndian(width) + bigEndian(height);
    header.append(char(8)); // bits per sample
    header.append(char(2)); // RGB
    header.append(3, '\0'); // deflate, adaptive filtering, not interlaced
    // A few rows of zeros (filter byte 0, then the samples), compressed to almost nothing.
    const QByteArray rows(int(std::min<quint64>(quint64(width) * 3 + 1, 1 << 20)) * 4, '\0');
    QByteArray compressed(int(compressBound(uLong(rows.size()))), '\0');
    uLongf length = uLongf(compressed.size());
    compress2(reinterpret_cast<Bytef *>(compressed.data()), &length,
              reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()), 9);
    compressed.truncate(int(length));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
           chunk("IEND", QByteArray());
}

QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height) {
    // Walk the marker segments up to a start-of-frame marker (C0 to CF, except C4, C8, CC).
    qsizetype at = 2;
    while (at + 9 < jpeg.size() && uchar(jpeg[at]) == 0xff) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return QByteArray();
}

} // namespace CraftedImages
