/*
 * Stores the metadata map and gives raw access to it, plus the number parser that subclasses
 * share.
 */
#include "tmetadata.h"

#include <QRegularExpression>

#include <limits>

TMetadata::TMetadata(const QVariantMap &metadata) : m_metadata(metadata) {}

TMetadata::~TMetadata() = default;

bool TMetadata::hasKey(const QString &key) const {
    return m_metadata.contains(key);
}

QVariant TMetadata::getKey(const QString &key) const {
    return m_metadata.value(key);
}

QList<int> TMetadata::toIntList(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QList<int> numbers;
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        const double number = word.toDouble(&ok);
        // The range is tested before the cast because converting a double beyond int is undefined;
        // NaN fails both comparisons and is skipped too.
        if (ok && number >= double(std::numeric_limits<int>::min()) &&
            number <= double(std::numeric_limits<int>::max()))
            numbers.append(int(number));
    }
    return numbers;
}
