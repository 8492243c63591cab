// Exporting through the built program while things go wrong around it: a full disk, another
// run into the same folder, links in the output folder, a killed process.
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kTwelveMegapixels = QStringLiteral("images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg");
const QString kSmallJpeg = QStringLiteral("images/Nikon_P6000_DSCN0010_gps.jpg");
const QString kOtherJpeg = QStringLiteral("images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg");
constexpr long kSmallDiskBytes = 1024 * 1024;
/// Seven photographs of the kinds a batch meets: camera JPEGs, PNG, TIFF, grey, alpha.
const QStringList kSevenPhotographs{
    kSmallJpeg,
    kOtherJpeg,
    QStringLiteral("images/Nikon_D300_lens_data_progressive.jpg"),
    QStringLiteral("images/sharp_concert_grey_gamma22.jpg"),
    QStringLiteral("images/skimage_coffee.png"),
    QStringLiteral("images/libvips_rgba.png"),
    QStringLiteral("images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff"),
};

/// Every entry of dir, hidden ones included, sorted.
QStringList entriesOf(const QString &dir) {
    QStringList names =
        QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// True when the reference decoder reads every pixel of the file.
bool decodesCompletely(const QString &path) {
    QProcess oiiotool;
    oiiotool.start("oiiotool", {"--stats", path});
    if (!oiiotool.waitForFinished(kRunTimeoutMs) || oiiotool.exitCode() != 0)
        return false;
    const QString text =
        QString::fromUtf8(oiiotool.readAllStandardOutput() + oiiotool.readAllStandardError());
    return text.contains("Stats Min") && !text.contains("rror");
}

/// A folder that holds at most kSmallDiskBytes: a small tmpfs where this process may mount one,
/// else the same limit as a file-size limit on the program's process.
class SmallDisk {
public:
    explicit SmallDisk(const QString &path) : m_path(path) {
        const QByteArray options = "size=" + QByteArray::number(qlonglong(kSmallDiskBytes));
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    /// What the program's process needs so that writes beyond the limit fail.
    std::function<void()> childSetup() const {
        if (m_mounted)
            return {};
        return [] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = rlim_t(kSmallDiskBytes);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

class tst_CliExportFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fullDiskFailsOnlyThatFile();
    void twoRunsIntoOneFolderKeepEveryOutput();
    void overwriteReplacesALinkNotItsTarget();
};

void tst_CliExportFaults::init() {
    QDir(logDirectory()).removeRecursively();
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
}

void tst_CliExportFaults::fullDiskFailsOnlyThatFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList inputs{TestFixtures::copy(kSmallJpeg, dir.path(), "first.jpg"),
                             TestFixtures::copy(kTwelveMegapixels, dir.path(), "large.jpg"),
                             TestFixtures::copy(kOtherJpeg, dir.path(), "last.jpg")};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const SmallDisk disk(out);

    const Run run = runProgram(QStringList{"--cli", "-o", out} + inputs, kProgram,
                               QProcessEnvironment::systemEnvironment(), disk.childSetup());
    QVERIFY2(run.finished, "the run hung");
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Could not save file '" + out + "/large.jpg' Error: Cannot save file"),
             qPrintable(run.err));
    // The first output was written before the disk filled. The last one is written while the
    // large one may still fill the disk, so it may fail as well, but then with its own error.
    const QStringList written = entriesOf(out);
    QVERIFY2(written.contains("first.jpg"), qPrintable(written.join(' ')));
    QVERIFY(!written.contains("large.jpg"));
    QCOMPARE(written.contains("last.jpg"), !run.err.contains("Could not save file '" + out + "/last.jpg'"));
    for (const QString &name : written)
        QVERIFY2(name == "first.jpg" || name == "last.jpg", qPrintable(name));
    for (const QString &name : written)
        QVERIFY2(decodesCompletely(out + "/" + name), qPrintable(name));
    const QString log = newestLog();
    QCOMPARE(log.count("[CLI] Saved file:"), written.size());
    QVERIFY(log.contains("[CLI] Finished processing all images"));
}

void tst_CliExportFaults::twoRunsIntoOneFolderKeepEveryOutput() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList inputs;
    QStringList expected;
    for (const QString &fixture : kSevenPhotographs) {
        inputs << TestFixtures::copy(fixture, dir.path());
        QVERIFY(!inputs.last().isEmpty());
        const QFileInfo info(inputs.last());
        expected << info.fileName() << info.completeBaseName() + "-1." + info.suffix();
    }
    expected.sort();
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));

    // Both runs decide their names before either has written anything.
    QProcess runs[2];
    for (QProcess &run : runs)
        run.start(kProgram, QStringList{"--cli", "-o", out} + inputs);
    for (QProcess &run : runs) {
        QVERIFY2(run.waitForFinished(kRunTimeoutMs), "a run hung");
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(!err.contains("Could not save file"), qPrintable(err));
        QCOMPARE(run.exitCode(), 0);
    }
    QCOMPARE(entriesOf(out), expected);
    for (const QString &name : expected)
        QVERIFY2(decodesCompletely(out + "/" + name), qPrintable(name));
}

void tst_CliExportFaults::overwriteReplacesALinkNotItsTarget() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("src")) && QDir().mkpath(dir.filePath("out")));
    const QString source = TestFixtures::copy(kSmallJpeg, dir.filePath("src"), "a.jpg");
    QVERIFY(!source.isEmpty());
    const QByteArray original = contentOf(source);
    const QString link = dir.filePath("out/a.jpg");
    QVERIFY(QFile::link(source, link));

    const Run run = runProgram({"--cli", "--overwrite", "-o", dir.filePath("out"), source});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);
    QCOMPARE(contentOf(source), original);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(decodesCompletely(link));
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList{"a.jpg"});
}

QTEST_GUILESS_MAIN(tst_CliExportFaults)
#include "tst_cliexportfaults.moc"
