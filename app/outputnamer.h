#pragma once

#include "batchoptions.h"

#include <QSet>
#include <QString>

/// Names the batch's outputs: their format, extension and path, from the run's options and
/// the names already taken, on disk or earlier in the run.
class OutputNamer {
public:
    /// The per-file output decision: its format (Preserve: a format the run does not
    /// know), extension without the dot, and path: the first free name of name.ext,
    /// name-1.ext… when it was decided. Without --overwrite the writer numbers from basePath
    /// (name.ext) itself when it saves, so that a name taken meanwhile is never replaced.
    struct Output {
        BatchOptions::OutputFileFormat format = BatchOptions::OutputFileFormat::Preserve;
        QString extension;
        QString path;
        QString basePath;
    };

    OutputNamer() = default;
    explicit OutputNamer(const BatchOptions &options);

    /// Decides format, extension and path of the output for one input and records the
    /// path as taken for the rest of the run.
    Output chooseOutput(const QString &inputPath);

private:
    BatchOptions::OutputFileFormat m_outputFormat = BatchOptions::OutputFileFormat::Preserve;
    QString m_outputFolder;
    bool m_overwriteFiles = false;
    // Output paths chosen earlier in this run: an output still being written is not on
    // disk yet, but its name is taken.
    QSet<QString> m_takenOutputs;
};
