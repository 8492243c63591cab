/*
 * Walks the command line from front to back and treats each argument either as an option, which
 * changes m_options, or as a path, which is checked and kept. An option with a value takes it from
 * the same list, so the main loop does not meet that value again. Folders are expanded only after
 * the loop, so the recursive switch counts wherever it stands. An error gives an empty list, but
 * only an invalid option also clears m_argumentsValid, so a caller has to look at both.
 */
#include "batchargumentparser.h"

#include "consoleoutput_p.h"
#include "timageutils.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <memory>
#include <utility>

#include <dirent.h>

namespace {

using OutputFileFormat = BatchOptions::OutputFileFormat;
using TiffCompression = BatchOptions::TiffCompression;

/// True when a folder can stand at path: it is one, or the nearest existing entry on its
/// way is a folder that it can be made in.
bool canHoldFolder(const QString &path) {
    // The absolute form lets the loop climb from a relative path as well. If only /data exists,
    // /data/out/new goes up to /data/out and then /data, which is a folder, so the answer is true.
    // With a file on the way, as in /data/a.txt/new, the climb stops at a.txt and the answer is
    // false.
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent; without this test a root that does not exist would keep the
        // loop running for ever.
        if (parent == existing)
            return false;
        existing = parent;
    }
    return QFileInfo(existing).isDir();
}

} // namespace

BatchArgumentParser::BatchArgumentParser(QSet<QString> unrepresentableArguments) :
    m_unrepresentableArguments(std::move(unrepresentableArguments)) {}

// The names and limits in these lines are plain text, so a change to parseArg or to the range it
// passes to parseInteger has to be made here too.
QStringList BatchArgumentParser::helpText() {
    // clang-format off
    return {
        "Options:",
        "    --cli: Required to access CLI mode, otherwise images are treated as if passed by an external editor.",
        "    --output, -o: Output folder to save images to. If it doesn't exist the program will attempt to create it.",
        "    --overwrite: Allow overwriting of files. THIS IS DESTRUCTIVE.",
        "    --recursive, -r: If given a folder path, it will recurse into subdirectories instead of just grabbing top level files.",
        "File Format Options:",
        "    --format, -f: Set the output format. Accepts jpg, jpeg, png, tif, tiff, dng, or preserve. Default: preserve",
        "        Note: Preserve will attempt to preserve the exact input extension, but RAW files will still be converted to DNG.",
        "Format Specific Options:",
        "    --quality, -q: JPEG quality for output. Must be between 0 and 100. Default: 95",
        "    --compression, -c: PNG compression amount. Must be between 0 and 10. Default: 2",
        "    --bit-depth, -d: TIFF bit depth. Must be either 8 or 16. Default: 16",
        "    --tiff-compression: -tc: TIFF compression format. Must be \"none\", \"lzw\", or \"zip\".",
        "        Note: lzw is not allowed on 16-bit output and will be converted to zip.",
        "Debug Options:",
        "    --showSettings: Shows the Autopilot settings for images before they are processed",
        "    --skipProcessing: Skips processing the image (e.g., if you just want to know the settings)",
        "",
        "Return values:",
        "    0 - Success",
        "    1 - Partial Success (e.g., some files failed)",
        "    -1 (255) - No valid files passed.",
        "    -3 (253) - An invalid argument was found.",
    };
    // clang-format on
}

// Takes the list by value because it uses it up. For "-q 90 a.jpg" the loop takes "-q", parseArg
// removes "90", and the next round finds a.jpg as a path.
QStringList BatchArgumentParser::parseArgs(QStringList arguments) {
    QStringList paths;
    bool options = true;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // After "--" every argument is a path, so that a name may begin with "-".
        if (options && argument == QLatin1String("--")) {
            // This cannot be switched back, so a second "--" is looked up as a path like any other
            // argument.
            options = false;
            continue;
        }
        if (!options || !argument.startsWith(QLatin1Char('-'))) {
            // Comes before the look at the disk: the text does not lead back to the file's real
            // name, and a failed lookup would end the whole parse instead of this one input.
            if (m_unrepresentableArguments.contains(argument)) {
                m_unrepresentableInputs << argument;
                continue;
            }
            // One path that is neither a file nor a folder drops the paths collected before it as
            // well. It leaves m_argumentsValid true, since the options were not at fault.
            const QFileInfo info(argument);
            if (!info.isFile() && !info.isDir()) {
                writeErr(QStringLiteral("[CLI] Invalid file or directory path:") + argument);
                return {};
            }
            paths << argument;
        } else if (!parseArg(argument, arguments)) {
            m_argumentsValid = false;
            return {};
        }
    }
    return expandPaths(paths);
}

// Keeps the order of the arguments. A file named outright is passed on whatever its extension,
// while a folder yields only files with a supported one. Duplicates stay: a file given by name and
// again through its folder is listed twice.
QStringList BatchArgumentParser::expandPaths(const QStringList &paths) {
    // The extensions have to come without a dot: "png" becomes "*.png".
    QStringList nameFilters;
    for (const QString &extension : TImageUtils::supportedFileFormats())
        nameFilters << QStringLiteral("*.") + extension;
    // Both walks below share these flags, so the folders checked for access are on the same levels
    // as the files collected.
    const auto flags =
        m_options.recurseDirectories ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    QStringList result;
    for (const QString &path : paths) {
        if (!QFileInfo(path).isDir()) {
            result << path;
            continue;
        }
        // Without QDir::CaseSensitive the name filters ignore letter case; hidden files
        // are left out, and links to directories are not descended into.
        QDirIterator it(path, nameFilters, QDir::Files, flags);
        // QDirIterator does not sort, so the files of a folder come in the order in which the file
        // system lists them.
        while (it.hasNext()) {
            const QString file = it.next();
            qInfo() << "[CLI] Adding file to parse:" << file;
            result << file;
        }
        // The folder walk passes over names that no text can carry, and over folders it cannot
        // open; both are named here.
        QStringList folders{path};
        QDirIterator sub(path, QDir::Dirs | QDir::NoDotAndDotDot, flags);
        // The switch is tested first because, even without the Subdirectories flag, the iterator
        // would return the direct subfolders, and those are not searched then.
        while (m_options.recurseDirectories && sub.hasNext())
            folders << sub.next();
        for (const QString &folder : std::as_const(folders)) {
            // Listing a folder takes read permission, and reaching the entries in it takes execute
            // permission, so lacking either one is enough to report it.
            const QFileInfo info(folder);
            if (!info.isReadable() || !info.isExecutable())
                m_unreadableFolders << folder;
        }
        // The function looks at one folder without descending, hence the call for each folder
        // collected above.
        for (const QString &folder : std::as_const(folders))
            m_unrepresentableInputs << unrepresentableImageNames(folder);
    }
    return result;
}

// Goes through readdir because only the raw bytes show whether a name survives the way to text and
// back. On a UTF-8 system a name with the single byte FF before ".jpg" decodes to a replacement
// character, which encodes to other bytes, so the name is listed; "b.jpg" encodes to itself and is
// passed over.
QStringList BatchArgumentParser::unrepresentableImageNames(const QString &folder) {
    QStringList names;
    const QByteArray encoded = QFile::encodeName(folder);
    struct CloseDir {
        void operator()(DIR *d) const { closedir(d); }
    };
    // The deleter closes the folder on every return. unique_ptr does not call it for a null
    // pointer, so a failed opendir leaves nothing to close.
    const std::unique_ptr<DIR, CloseDir> dir(opendir(encoded.constData()));
    if (!dir)
        return names;
    const QStringList extensions = TImageUtils::supportedFileFormats();
    while (const dirent *entry = readdir(dir.get())) {
        // Copies the name, because the next readdir on this stream may overwrite the entry.
        const QByteArray name(entry->d_name);
        const QString text = QFile::decodeName(name);
        // The test for a leading dot drops "." and ".." together with hidden files, which the main
        // walk leaves out too.
        if (name.startsWith('.') || QFile::encodeName(text) == name)
            continue;
        if (extensions.contains(QFileInfo(text).suffix(), Qt::CaseInsensitive))
            names << folder + QLatin1Char('/') + text;
    }
    return names;
}

// Removes one or two dashes and lowers the case, so "-q", "--q" and "-Q" are the same option. A
// lone "-" leaves an empty name and ends as an unknown argument.
bool BatchArgumentParser::parseArg(const QString &argument, QStringList &remaining) {
    const QString name =
        (argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1)).toLower();
    // An option whose branch below uses value must be listed here. Otherwise the branch gets an
    // empty string, and the real value is left behind to be parsed as the next argument.
    static const QStringList kValueOptions = {"output",      "o", "format",    "f", "quality",          "q",
                                              "compression", "c", "bit-depth", "d", "tiff-compression", "tc"};
    QString value;
    if (kValueOptions.contains(name)) {
        if (remaining.isEmpty()) {
            writeErr(QStringLiteral("Missing value for option: ") + argument);
            return false;
        }
        // The value is taken whatever it looks like, so "-q -5" is refused for its range and not
        // read as two options.
        value = remaining.takeFirst();
    }

    // These have no effect on the options; they are accepted here so that they do not end the
    // parse as unknown arguments.
    if (name == "cli" || name == "log")
        return true;
    // Returning true lets the parse go on after the help, so later arguments are still checked.
    if (name == "help" || name == "h") {
        for (const QString &line : helpText())
            writeOut(line);
        return true;
    }
    if (name == "output" || name == "o")
        return parseOutputFolder(value);
    if (name == "overwrite") {
        m_options.overwriteFiles = true;
        return true;
    }
    if (name == "recursive" || name == "r") {
        m_options.recurseDirectories = true;
        return true;
    }
    if (name == "showsettings") {
        m_options.showSettings = true;
        return true;
    }
    if (name == "skipprocessing") {
        m_options.skipProcessing = true;
        return true;
    }
    if (name == "format" || name == "f")
        return parseFormat(value);
    // A format name serves as a switch of its own: "--png" does the same as "--format png". The
    // names must also be in parseFormat's table, or the switch would be refused there.
    static const QStringList kFormatNames = {"preserve", "jpeg", "jpg", "png", "tif", "tiff", "dng"};
    if (kFormatNames.contains(name))
        return parseFormat(name);
    if (name == "quality" || name == "q")
        return parseInteger(value, m_options.jpegQuality, 0, 100, "JPEG quality",
                            "Expected number from 0 to 100");
    if (name == "compression" || name == "c")
        return parseInteger(value, m_options.pngCompression, 0, 10, "PNG compression",
                            "Expected number from 0 to 10");
    if (name == "bit-depth" || name == "d")
        return parseBitDepth(value);
    if (name == "tiff-compression" || name == "tc")
        return parseTiffCompression(value);

    writeErr(QStringLiteral("Unknown argument: ") + argument);
    return false;
}

// Lowers the case itself, since parseArg does so for option names but not for values. Several
// names may lead to one format, as "jpg" and "jpeg" do.
bool BatchArgumentParser::parseFormat(const QString &value) {
    const QString lower = value.toLower();
    static const QList<QPair<QString, OutputFileFormat>> kFormats = {
        {"preserve", OutputFileFormat::Preserve}, {"jpeg", OutputFileFormat::JPEG},
        {"jpg", OutputFileFormat::JPEG},          {"png", OutputFileFormat::PNG},
        {"tif", OutputFileFormat::TIFF},          {"tiff", OutputFileFormat::TIFF},
        {"dng", OutputFileFormat::DNG},
    };
    for (const auto &[name, format] : kFormats) {
        if (lower == name) {
            m_options.outputFormat = format;
            return true;
        }
    }
    writeText(stderr, QStringLiteral("Invalid file format specified:") + lower +
                          QStringLiteral("Expected one of: jpg, jpeg, png, tif, tiff, dng, or preserve."));
    return false;
}

// Only checks and stores; the folder is not created here. A value that text cannot carry is
// refused, because the text would name a different folder.
bool BatchArgumentParser::parseOutputFolder(const QString &value) {
    if (!value.isEmpty() && !m_unrepresentableArguments.contains(value) && canHoldFolder(value)) {
        m_options.outputFolder = value;
        return true;
    }
    writeErr(QStringLiteral("Invalid output path: ") + value);
    return false;
}

// Both limits are allowed values, and target changes only on success, so a refused value leaves
// the earlier setting in place. With limits 0 and 100, "100" is stored and "101" fails the range
// test. "9x" and a number too large for int already fail the conversion.
bool BatchArgumentParser::parseInteger(const QString &value, int &target, int low, int high,
                                       const QString &name, const QString &expected) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) {
        // The value is appended after arg() has run, so a "%1" typed by the user is printed as it
        // stands.
        writeErr(QStringLiteral("[CLI] Invalid %1 given: ").arg(name) + value);
        writeErr(expected);
        return false;
    }
    if (number < low || number > high) {
        writeErr(QStringLiteral("[CLI] Invalid %1 given").arg(name));
        writeErr(expected + QStringLiteral(", but got ") + QString::number(number));
        return false;
    }
    target = number;
    return true;
}

// Does not use parseInteger, because the two allowed values do not form a range: 12 lies between
// them and must be refused.
bool BatchArgumentParser::parseBitDepth(const QString &value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) {
        writeErr(QStringLiteral("Invalid bit depth given: ") + value);
        writeErr(QStringLiteral("Expected either 8 or 16."));
        return false;
    }
    if (number != 8 && number != 16) {
        writeErr(QStringLiteral("Invalid bit depth given"));
        writeErr(QStringLiteral("Expected either 8 or 16, but got ") + QString::number(number));
        return false;
    }
    m_options.tiffBitDepth = number;
    return true;
}

// Stores the choice without looking at the bit depth, which may still change later on the command
// line.
bool BatchArgumentParser::parseTiffCompression(const QString &value) {
    const QString lower = value.toLower();
    if (lower == "none")
        m_options.tiffCompression = TiffCompression::None;
    else if (lower == "zip")
        m_options.tiffCompression = TiffCompression::Zip;
    else if (lower == "lzw")
        m_options.tiffCompression = TiffCompression::Lzw;
    else {
        writeErr(QStringLiteral("Invalid TIFF compression given: ") + lower);
        writeErr(QStringLiteral("Expected one of \"none\", \"lzw\", or \"zip\""));
        return false;
    }
    return true;
}
