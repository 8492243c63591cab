/*
 * Gives QML tests file operations and the output of two command line tools, through a singleton
 * registered while the application object is constructed. A test first asks for a temporary
 * folder, then passes its path to the methods that fill, list or inspect it. Only that folder is
 * kept as state; failures come back as empty strings or false.
 */
#include "exporttestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>

namespace {

constexpr int kToolTimeoutMs = 30000;

QString runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // The exit status is checked as well because the exit code means nothing after a crash. A
    // failed tool and one that prints nothing both give an empty string.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void registerExportTestSupport() {
    qmlRegisterSingletonType<ExportTestSupport>(
        "ExportTestSupport", 1, 0, "ExportTestSupport",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new ExportTestSupport; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerExportTestSupport)

ExportTestSupport::ExportTestSupport(QObject *parent) : QObject(parent) {}

ExportTestSupport::~ExportTestSupport() = default;

QString ExportTestSupport::newFolder() {
    // Replacing the pointer deletes the earlier folder with its contents, so paths from a previous
    // call are dead after this one.
    m_folder = std::make_unique<QTemporaryDir>();
    return m_folder->isValid() ? m_folder->path() : QString();
}

QString ExportTestSupport::copyFixture(const QString &fixture, const QString &folder,
                                       const QString &name) const {
    const QString target = folder + "/" + name;
    const QString source = QString::fromLocal8Bit(qgetenv("VELMORA_FIXTURES_DIR")) + "/" + fixture;
    // The name may contain subfolders, which are made here. QFile::copy does not overwrite, so an
    // existing target counts as a failure.
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
        return {};
    // The copy takes over the fixture's permissions; without this a read-only fixture would give a
    // copy that tests cannot change.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

bool ExportTestSupport::makeFolder(const QString &path) const {
    return QDir().mkpath(path);
}

bool ExportTestSupport::touch(const QString &path) const {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("existing") > 0;
}

QStringList ExportTestSupport::fileNames(const QString &folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList ExportTestSupport::filesBelow(const QString &folder) const {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QString ExportTestSupport::oiioSummary(const QString &path) const {
    // "file.png : 32 x 32, 3 channel, uint8 png" -> "32 x 32, 3 channel"
    const QString info = runTool(QStringLiteral("oiiotool"), {QStringLiteral("--info"), path});
    // The spaces are part of the search, so the colon of a drive letter in the path is not taken
    // for the separator.
    const qsizetype colon = info.indexOf(QLatin1String(" : "));
    if (colon < 0)
        return {};
    const QStringList parts = info.mid(colon + 3).split(QLatin1Char(','));
    return parts.size() < 2 ? QString() : (parts[0] + "," + parts[1]).simplified();
}

QString ExportTestSupport::screenshotPath(const QString &fileName) const {
    const QString folder = QString::fromLocal8Bit(qgetenv("VELMORA_BINARY_DIR")) + "/screenshots";
    QDir().mkpath(folder);
    return folder + "/" + fileName;
}

bool ExportTestSupport::setTag(const QString &path, const QString &tag, const QString &value) const {
    // Runs the process itself because a quiet success prints nothing, which runTool's result could
    // not tell from a failure.
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                               "-" + tag + "=" + value, path});
    return process.waitForFinished(kToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString ExportTestSupport::exifTag(const QString &path, const QString &tag) const {
    return runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), "-" + tag, path});
}
