/*
 * Interprets one directory entry: the stored type code selects an element size, which times the
 * count gives the data length, and the stream operator fills the four fields in file order.
 */
#include "imagefiledirectory.h"

#include <QDataStream>

ImageFileDirectory::ImageFileDirectory(quint16 tag, quint16 type, quint32 count, quint32 offset) :
    m_tag(tag), m_type(type), m_count(count), m_offset(offset) {}

ImageFileDirectory::Type ImageFileDirectory::type() const {
    if (m_type >= BYTE && m_type <= DOUBLE)
        return static_cast<Type>(m_type);
    return UNDEFINED;
}

quint32 ImageFileDirectory::typeSize() const {
    switch (type()) {
    case SHORT:
    case SSHORT:
        return 2;
    case LONG:
    case SLONG:
    case FLOAT:
        return 4;
    case RATIONAL:
    case SRATIONAL:
    case DOUBLE:
        return 8;
    default:
        return 1;
    }
}

quint64 ImageFileDirectory::totalSize() const {
    // Widening comes before the multiplication: 0x20000000 elements of 8 bytes make 4294967296,
    // which 32 bits would turn into 0.
    return quint64(typeSize()) * m_count;
}

QDataStream &operator>>(QDataStream &stream, ImageFileDirectory &entry) {
    stream >> entry.m_tag >> entry.m_type >> entry.m_count >> entry.m_offset;
    return stream;
}
