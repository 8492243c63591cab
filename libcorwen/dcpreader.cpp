/*
 * Loads a DNG camera profile, which is laid out like a TIFF file, and hands out its tag values.
 * load reads the file, inflates it if it is gzip data, checks the byte-order marker and version,
 * then walks one directory and stores the usable entries with their data bytes under their tags.
 * tagInfo tells a caller the element count, which it needs to size a buffer before the numeric
 * reads fill it. Those decode the stored bytes on each request, using the byte order that load
 * kept.
 */
#include "dcpreader.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

constexpr int kGzipWindowBits = 15 + 32; // gzip or zlib header, detected automatically
constexpr int kInflateStep = 1024;
constexpr quint32 kValueFieldSize = 4;

quint16 readU16(const QByteArray &bytes, quint64 offset, bool littleEndian) {
    // The 64-bit offset keeps the sum from wrapping for any 32-bit offset in the file. Reads that
    // would pass the end give 0.
    if (offset + 2 > quint64(bytes.size()))
        return 0;
    const char *p = bytes.constData() + offset;
    return littleEndian ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

quint32 readU32(const QByteArray &bytes, quint64 offset, bool littleEndian) {
    if (offset + 4 > quint64(bytes.size()))
        return 0;
    const char *p = bytes.constData() + offset;
    return littleEndian ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

// The 4 bytes of a value field in file order.
QByteArray valueFieldBytes(quint32 field, bool littleEndian) {
    // Undoes the byte-order conversion of the directory read, since a value shorter than 4 bytes
    // sits at the start of the field. In a big-endian file a 16-bit 21 is read as 0x00150000;
    // writing that back gives 00 15 00 00, whose first two bytes decode to 21.
    char bytes[kValueFieldSize];
    if (littleEndian)
        qToLittleEndian(field, bytes);
    else
        qToBigEndian(field, bytes);
    return QByteArray(bytes, kValueFieldSize);
}

// One element of the requested type at position i of a data run; 0 unless wholly inside.
template <typename T> T decode(const QByteArray &bytes, quint64 i, bool littleEndian);

template <> unsigned short decode(const QByteArray &bytes, quint64 i, bool littleEndian) {
    return readU16(bytes, i * 2, littleEndian);
}

template <> unsigned int decode(const QByteArray &bytes, quint64 i, bool littleEndian) {
    return readU32(bytes, i * 4, littleEndian);
}

template <> float decode(const QByteArray &bytes, quint64 i, bool littleEndian) {
    const quint32 bits = readU32(bytes, i * 4, littleEndian);
    float value;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <> Rational decode(const QByteArray &bytes, quint64 i, bool littleEndian) {
    // Checked for the whole pair, as a cut one would otherwise keep its numerator and get a
    // denominator of 0.
    if ((i + 1) * 8 > quint64(bytes.size()))
        return Rational{};
    return Rational{readU32(bytes, i * 8, littleEndian), readU32(bytes, i * 8 + 4, littleEndian)};
}

template <> SRational decode(const QByteArray &bytes, quint64 i, bool littleEndian) {
    const Rational r = decode<Rational>(bytes, i, littleEndian);
    return SRational{qint32(r.numerator), qint32(r.denominator)};
}

} // namespace

bool DCPReader::load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open DCP file for reading:" << path;
        return false;
    }
    QByteArray data = file.readAll();
    // These two bytes open gzip data. If inflating fails, data is empty and the marker check below
    // rejects it.
    if (data.startsWith("\x1f\x8b"))
        data = gzipUncompress(data);

    const QByteArray marker = data.left(2);
    bool littleEndian;
    if (marker == "II") {
        littleEndian = true;
    } else if (marker == "MM") {
        littleEndian = false;
    } else {
        qCritical() << "Not a valid DCP file: Invalid TIFF marker" << marker;
        return false;
    }

    const quint16 version = readU16(data, 2, littleEndian);
    if (version != kVersionRC && version != kVersionVQ) {
        qCritical() << "Version number does not match expected version. Found" << version << "but expected"
                    << kVersionRC << "or" << kVersionVQ;
        return false;
    }
    m_littleEndian = littleEndian;

    const quint64 directory = readU32(data, 4, littleEndian);
    const quint16 entryCount = readU16(data, directory, littleEndian);
    // Entries cut short by the end of the data read as zero fields.
    const QByteArray entryBytes =
        directory + 2 < quint64(data.size()) ? data.mid(directory + 2) : QByteArray();
    QDataStream stream(entryBytes);
    stream.setByteOrder(littleEndian ? QDataStream::LittleEndian : QDataStream::BigEndian);
    // Entries from an earlier load refer to other data, so only those added by this call are
    // resolved below.
    const qsizetype firstNew = m_entries.size();
    for (quint32 i = 0; i < entryCount; ++i) {
        ImageFileDirectory entry;
        stream >> entry;
        m_entries.append(entry);
    }

    int outside = 0;
    for (qsizetype i = firstNew; i < m_entries.size(); ++i) {
        const ImageFileDirectory &entry = m_entries.at(i);
        const quint64 size = entry.totalSize();
        QByteArray bytes;
        // Data of up to 4 bytes lie in the offset field itself; longer data lie at that offset in
        // the file. A single rational takes 8 bytes and so is stored outside the entry.
        if (size <= kValueFieldSize) {
            bytes = valueFieldBytes(entry.offset(), littleEndian).left(size);
        } else if (entry.offset() + size <= quint64(data.size())) {
            bytes = data.mid(entry.offset(), qsizetype(size));
        } else {
            // A corrupt count or offset: the data cannot be had, so the tag is not offered.
            ++outside;
            continue;
        }
        m_tags.insert(entry.tag(), ImageFileDirectoryData{entry, bytes});
    }
    if (outside > 0)
        qWarning() << "DCP file entries with data outside the file were skipped:" << outside << "in" << path;
    return true;
}

QByteArray DCPReader::gzipUncompress(const QByteArray &data) {
    if (data.size() <= 4) {
        qWarning() << "gUncompress: Input data is truncated";
        return QByteArray();
    }
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(qMin<quint64>(quint64(data.size()), std::numeric_limits<uInt>::max()));
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        return QByteArray();

    QByteArray out;
    char buffer[kInflateStep];
    int result;
    for (;;) {
        // Each round reuses the buffer and appends only the bytes inflate produced, so a 2500-byte
        // result arrives as 1024, 1024 and 452.
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = kInflateStep;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_NEED_DICT ||
            result == Z_STREAM_ERROR)
            break;
        out.append(buffer, kInflateStep - int(stream.avail_out));
        // A buffer left unfilled before the end of the stream means the input ran out.
        if (result == Z_STREAM_END || stream.avail_out != 0 || result == Z_BUF_ERROR)
            break;
    }
    // Reached on every way out of the loop, before the result is examined, so zlib's state is
    // freed on failure too.
    inflateEnd(&stream);
    // Output gathered before a failure is discarded: callers get the whole stream or an empty
    // array.
    if (result != Z_STREAM_END) {
        if (result == Z_OK || result == Z_BUF_ERROR)
            qWarning() << "gUncompress: Compressed data end before the end of the stream";
        return QByteArray();
    }
    return out;
}

// count is in elements, not bytes. Both outputs stay untouched if the tag is absent.
bool DCPReader::tagInfo(quint16 tag, quint32 &count, ImageFileDirectory::Type &type) const {
    const ImageFileDirectoryData *d = find(tag);
    if (!d)
        return false;
    count = d->entry.count();
    type = d->entry.type();
    return true;
}

const ImageFileDirectoryData *DCPReader::find(quint16 tag) const {
    const auto it = m_tags.constFind(tag);
    return it == m_tags.constEnd() ? nullptr : &it.value();
}

// Writes the tag's count of elements to out, which must have room for them. T alone sets the
// element size; the tag's stored type isn't consulted, and numbers past the stored bytes become 0.
template <typename T> bool DCPReader::readNumbers(quint16 tag, T *out, bool fromValueField) const {
    const ImageFileDirectoryData *d = find(tag);
    if (!d)
        return false;
    const quint32 count = d->entry.count();
    const QByteArray bytes =
        count == 1 && fromValueField ? valueFieldBytes(d->entry.offset(), m_littleEndian) : d->data;
    for (quint32 i = 0; i < count; ++i)
        out[i] = decode<T>(bytes, i, m_littleEndian);
    return true;
}

// Gives the stored bytes undecoded, for text tags such as the camera model.
template <> bool DCPReader::tagData<QByteArray>(quint16 tag, QByteArray *out) const {
    const ImageFileDirectoryData *d = find(tag);
    if (!d)
        return false;
    *out = d->data;
    return true;
}

template <> bool DCPReader::tagData<unsigned short>(quint16 tag, unsigned short *out) const {
    const ImageFileDirectoryData *d = find(tag);
    if (d && d->entry.count() != 1)
        qDebug() << QString::fromLatin1(d->data.toHex(' '));
    return readNumbers(tag, out, true);
}

template <> bool DCPReader::tagData<unsigned int>(quint16 tag, unsigned int *out) const {
    return readNumbers(tag, out, true);
}

template <> bool DCPReader::tagData<float>(quint16 tag, float *out) const {
    return readNumbers(tag, out, true);
}

template <> bool DCPReader::rationalTagData<Rational>(quint16 tag, Rational *out) const {
    // Passes false because a rational needs 8 bytes and can't lie in the 4-byte value field.
    return readNumbers(tag, out, false);
}

template <> bool DCPReader::rationalTagData<SRational>(quint16 tag, SRational *out) const {
    return readNumbers(tag, out, false);
}
