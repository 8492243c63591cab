/*
 * Turns an input path into an output name in three steps: the file name is split at its last dot,
 * the run's format settles the output format and extension, and the name is numbered until it is
 * free. The set of chosen paths is the only state that changes between calls, so results depend on
 * the order of the inputs: the same input given twice gets two different names.
 */
#include "outputnamer.h"

#include "timageutils.h"
#include "timagewriter.h"

#include <QFileInfo>

#include <initializer_list>

namespace {

using OutputFileFormat = BatchOptions::OutputFileFormat;

} // namespace

OutputNamer::OutputNamer(const BatchOptions &options) :
    m_outputFormat(options.outputFormat), m_outputFolder(options.outputFolder),
    m_overwriteFiles(options.overwriteFiles) {}

OutputNamer::Output OutputNamer::chooseOutput(const QString &inputPath) {
    const QString fileName = QFileInfo(inputPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    const QString lower = suffix.toLower();
    // Cut at the last "." of the file name, never of a folder on the way.
    const QString stemInPlace =
        inputPath.left(inputPath.size() - fileName.size()) + (dot < 0 ? fileName : fileName.left(dot));

    Output output;
    // Keeps the input's own spelling when it already fits the format. For JPEG output, "a.JPG"
    // keeps "JPG", while "a.png" becomes "a.jpeg".
    const auto keepOr = [&](std::initializer_list<const char *> same, const char *other) {
        for (const char *s : same) {
            if (lower == QLatin1String(s))
                return suffix;
        }
        return QString::fromLatin1(other);
    };
    switch (m_outputFormat) {
    case OutputFileFormat::Preserve:
        if (TImageUtils::rawFileFormats().contains(lower)) {
            output.format = OutputFileFormat::DNG;
            output.extension = lower == "dng" ? suffix : QStringLiteral("dng");
        } else {
            // Other extensions leave the format at Preserve but are still carried over.
            if (lower == "jpg" || lower == "jpeg")
                output.format = OutputFileFormat::JPEG;
            else if (lower == "png")
                output.format = OutputFileFormat::PNG;
            else if (lower == "tif" || lower == "tiff")
                output.format = OutputFileFormat::TIFF;
            output.extension = suffix;
        }
        break;
    case OutputFileFormat::JPEG:
        output.format = m_outputFormat;
        output.extension = keepOr({"jpg", "jpeg"}, "jpeg");
        break;
    case OutputFileFormat::PNG:
        output.format = m_outputFormat;
        output.extension = keepOr({"png"}, "png");
        break;
    case OutputFileFormat::TIFF:
        output.format = m_outputFormat;
        output.extension = keepOr({"tif", "tiff"}, "tiff");
        break;
    case OutputFileFormat::DNG:
        output.format = m_outputFormat;
        output.extension = keepOr({"dng"}, "dng");
        break;
    }

    const QString stem =
        m_outputFolder.isEmpty()
            ? stemInPlace
            : QStringLiteral("%1/%2").arg(m_outputFolder, dot < 0 ? fileName : fileName.left(dot));
    // Overwriting lifts only the check on disk. With an output folder, a/x.png and b/x.png both
    // start as x.png there, so the second becomes x-1.png even then. Absolute paths let relative
    // and full spellings of one file match.
    const auto taken = [&](const QString &path) {
        return m_takenOutputs.contains(QFileInfo(path).absoluteFilePath()) ||
               (!m_overwriteFiles && QFileInfo::exists(path));
    };
    output.basePath = QStringLiteral("%1.%2").arg(stem, output.extension);
    int k = 0;
    output.path = output.basePath;
    // Numbers from basePath each time, so a second clash gives name-2, not name-1-2.
    while (taken(output.path))
        output.path = TImageWriter::numberedPath(output.basePath, ++k);
    m_takenOutputs.insert(QFileInfo(output.path).absoluteFilePath());
    return output;
}
