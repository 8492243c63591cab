#pragma once

#include <QtGlobal>

class QDataStream;

/// One directory entry of a camera-profile container, as read from the file: tag, type,
/// count and the 4-byte value field (one number in the file's byte order). A plain value.
class ImageFileDirectory {
public:
    /// The TIFF 6.0 entry types; stored types outside 1..12 are reported as UNDEFINED.
    enum Type : quint16 {
        BYTE = 1,
        ASCII = 2,
        SHORT = 3,
        LONG = 4,
        RATIONAL = 5,
        SBYTE = 6,
        UNDEFINED = 7,
        SSHORT = 8,
        SLONG = 9,
        SRATIONAL = 10,
        FLOAT = 11,
        DOUBLE = 12,
    };

    ImageFileDirectory() = default;
    ImageFileDirectory(quint16 tag, quint16 type, quint32 count, quint32 offset);

    quint16 tag() const { return m_tag; }
    /// The stored type when it is a known one, otherwise UNDEFINED.
    Type type() const;
    quint32 count() const { return m_count; }
    /// The value field read as one number: the data offset when the data exceed 4 bytes.
    quint32 offset() const { return m_offset; }
    /// Bytes per element: 1, 2, 4 or 8 (1 for unknown types).
    quint32 typeSize() const;
    /// Bytes of the entry's data: element size times count. 64 bits wide, so that a corrupt
    /// count cannot wrap round to a small length.
    quint64 totalSize() const;

    friend QDataStream &operator>>(QDataStream &stream, ImageFileDirectory &entry);

private:
    quint16 m_tag = 0;
    quint16 m_type = 0;
    quint32 m_count = 0;
    quint32 m_offset = 0;
};

/// Reads tag, type, count and value field of one entry in the stream's byte order; fields
/// beyond the end of the stream read as 0.
QDataStream &operator>>(QDataStream &stream, ImageFileDirectory &entry);
