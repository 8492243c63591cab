#pragma once

// Builds small camera-profile containers in memory for the tests: header, one directory
// and the data of entries longer than 4 bytes after it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <optional>

namespace DcpBuilder {

struct Entry {
    Entry() = default;
    Entry(quint16 tag, quint16 type, quint32 count, const QByteArray &data = QByteArray(),
          std::optional<quint32> valueField = std::nullopt) :
        tag(tag),
        type(type), count(count), data(data), valueField(valueField) {}

    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray data;                   // inline when 4 bytes or fewer, else after the directory
    std::optional<quint32> valueField; // written instead of the inline data or the offset
};

inline QByteArray u16(quint16 v, bool le) {
    char b[2];
    le ? qToLittleEndian(v, b) : qToBigEndian(v, b);
    return QByteArray(b, 2);
}

inline QByteArray u32(quint32 v, bool le) {
    char b[4];
    le ? qToLittleEndian(v, b) : qToBigEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray floats(const QList<float> &values, bool le) {
    QByteArray out;
    for (float f : values) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        out += u32(bits, le);
    }
    return out;
}

inline QByteArray srationals(const QList<QPair<qint32, qint32>> &values, bool le) {
    QByteArray out;
    for (const auto &v : values)
        out += u32(quint32(v.first), le) + u32(quint32(v.second), le);
    return out;
}

/// A container with the given marker and version, its directory at offset 8.
inline QByteArray build(const QByteArray &marker, quint16 version, const QList<Entry> &entries) {
    const bool le = marker == "II";
    QByteArray head = marker + u16(version, le) + u32(8, le) + u16(quint16(entries.size()), le);
    QByteArray data;
    const quint32 dataStart = quint32(head.size() + 12 * entries.size());
    for (const Entry &e : entries) {
        head += u16(e.tag, le) + u16(e.type, le) + u32(e.count, le);
        if (e.valueField) {
            head += u32(*e.valueField, le);
        } else if (e.data.size() <= 4) {
            head += e.data + QByteArray(4 - e.data.size(), '\0');
        } else {
            head += u32(dataStart + quint32(data.size()), le);
        }
        if (e.data.size() > 4)
            data += e.data;
    }
    return head + data;
}

/// The bytes as a gzip stream (no timestamp).
inline QByteArray gzip(const QByteArray &bytes) {
    z_stream s;
    std::memset(&s, 0, sizeof s);
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(bytes.size()))) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

inline bool write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace DcpBuilder

Q_DECLARE_METATYPE(DcpBuilder::Entry)
