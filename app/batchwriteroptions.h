#pragma once

#include "batchoptions.h"

#include <QString>
#include <QVariantMap>

/// The writer options of the batch's outputs, from the run's options.
class BatchWriterOptions {
public:
    BatchWriterOptions() = default;
    explicit BatchWriterOptions(const BatchOptions &options) : m_options(options) {}

    /// The writer options for one output; may switch LZW to Zip for 16-bit output, for this
    /// output and the rest of the run (the message is written once).
    QVariantMap getOiioOptions(BatchOptions::OutputFileFormat format);
    /// The TIFF compression in its text form, as the outputs are written with it.
    QString tiffCompressionValue() const { return m_options.tiffCompressionValue(); }

private:
    BatchOptions m_options;
};
