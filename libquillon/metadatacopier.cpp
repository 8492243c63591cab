/*
 * Runs metadata copies through one interpreter, created by whichever of prepare or copy comes
 * first and reused afterwards.
 */
#include "metadatacopier.h"

#include <texiftool.h>

MetadataCopier::MetadataCopier(QObject *parent) : QObject(parent) {}

// Defined here because unique_ptr needs the complete TExifTool to delete it.
MetadataCopier::~MetadataCopier() = default;

void MetadataCopier::prepare(const QStringList &samples) {
    if (!m_exifTool)
        m_exifTool = std::make_unique<TExifTool>(samples);
}

void MetadataCopier::copy(quint64 id, const QString &inputPath, const QString &writtenPath,
                          const QColorSpace &colorSpace) {
    if (!m_exifTool)
        m_exifTool = std::make_unique<TExifTool>();
    emit copied(id, m_exifTool->copyMetadata(inputPath, writtenPath, colorSpace));
}
