#pragma once

#include "imagefiledirectory.h"
#include "imagefiledirectorydata.h"
#include "rational.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

/// Reads a DNG camera profile (DCP) container, plain or gzip-compressed: one directory of
/// tagged values in either TIFF byte order, version 17234 ("RC") or 20822 ("VQ"). Load once,
/// then ask typed questions. A plain value; use it on one thread at a time.
class DCPReader {
public:
    static constexpr quint16 kVersionRC = 17234;
    static constexpr quint16 kVersionVQ = 20822;

    DCPReader() = default;

    /// Reads the file into the entry list and tag map. False (with a log line) when the
    /// file cannot be opened, is not a container or has another version number. Entries
    /// whose data would lie outside the file are left out of the map.
    bool load(const QString &path);

    /// The inflated bytes of a complete gzip or zlib stream; empty when the stream is
    /// damaged or ends early.
    static QByteArray gzipUncompress(const QByteArray &data);

    /// False when the tag is absent; otherwise its count and normalised type.
    bool tagInfo(quint16 tag, quint32 &count, ImageFileDirectory::Type &type) const;

    /// Typed reads of a tag. False when it is absent. Otherwise exactly count values (as
    /// tagInfo reports) are written to out, read as the requested type whatever the entry
    /// declares; values not wholly inside the entry's data read as 0. Specialised for
    /// QByteArray (the data bytes), unsigned short, unsigned int and float.
    template <typename T> bool tagData(quint16 tag, T *out) const;
    /// Count rationals (numerator, then denominator) from the data bytes; for Rational and
    /// SRational.
    template <typename T> bool rationalTagData(quint16 tag, T *out) const;

    /// Entries in file order, as read.
    QList<ImageFileDirectory> entries() const { return m_entries; }
    /// Tag to entry and data; the last of several equal tags wins.
    QMap<quint16, ImageFileDirectoryData> tags() const { return m_tags; }
    /// True for an "II" (little-endian) file.
    bool isLittleEndian() const { return m_littleEndian; }

private:
    const ImageFileDirectoryData *find(quint16 tag) const;
    template <typename T> bool readNumbers(quint16 tag, T *out, bool fromValueField) const;

    QList<ImageFileDirectory> m_entries;
    QMap<quint16, ImageFileDirectoryData> m_tags;
    bool m_littleEndian = false;
};

template <> bool DCPReader::tagData<QByteArray>(quint16 tag, QByteArray *out) const;
template <> bool DCPReader::tagData<unsigned short>(quint16 tag, unsigned short *out) const;
template <> bool DCPReader::tagData<unsigned int>(quint16 tag, unsigned int *out) const;
template <> bool DCPReader::tagData<float>(quint16 tag, float *out) const;
template <> bool DCPReader::rationalTagData<Rational>(quint16 tag, Rational *out) const;
template <> bool DCPReader::rationalTagData<SRational>(quint16 tag, SRational *out) const;
