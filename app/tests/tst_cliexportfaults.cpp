// Exporting through the built program while things go wrong around it: a full disk, another
// run into the same folder, links in the output folder, a killed process.
#include "filefaults.h"
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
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
/// Room for a batch's outputs twice over; the test fills the rest when the disk is to be full.
constexpr long kBatchDiskBytes = 128L * 1024 * 1024;
const QString kTemporaryPrefix = QStringLiteral(".velmora-export-");
/// Random points of the fault-injection test in a suite run; VELMORA_FAULT_POINTS asks for more.
constexpr int kDefaultFaultPoints = 4;
/// A batch of photographs and raw files (written as DNG).
const QStringList kFaultBatch{
    kSmallJpeg,
    kOtherJpeg,
    QStringLiteral("images/skimage_coffee.png"),
    QStringLiteral("images/Sony_FD92_DSC03925_camera.tif"),
    QStringLiteral("raw/Kodak_DC50_DC0008L.KDC"),
    QStringLiteral("raw/Kodak_DC120_P003908.KDC"),
};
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

/// A folder that holds at most bytes: a tmpfs of that size where this process may mount one,
/// else the same limit as a file-size limit on the program's process.
class SmallDisk {
public:
    explicit SmallDisk(const QString &path, long bytes = kSmallDiskBytes) : m_path(path), m_bytes(bytes) {
        const QByteArray options = "size=" + QByteArray::number(qlonglong(bytes));
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    /// What the program's process needs so that writes beyond the limit fail.
    std::function<void()> childSetup() const {
        if (m_mounted)
            return {};
        return [bytes = m_bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = rlim_t(bytes);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

private:
    QString m_path;
    long m_bytes;
    bool m_mounted = false;
};

/// Fills the file system of folder until it refuses another byte; the filler goes with it.
class DiskFiller {
public:
    explicit DiskFiller(const QString &folder) : m_file(folder + "/filler") {
        if (!m_file.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(1024 * 1024, 'x');
        while (m_file.write(block) == block.size() && m_file.flush()) {
        }
        for (int size = 64 * 1024; size > 0; size /= 2)
            while (m_file.write(block.left(size)) == size && m_file.flush()) {
            }
    }
    ~DiskFiller() {
        // The instance's remove() gives up when closing fails, as it does on a full disk.
        m_file.close();
        QFile::remove(m_file.fileName());
    }

private:
    QFile m_file;
};

/// The output of a batch input: "name.ext" or "name-k.ext" of the input's base name.
QString inputBaseOf(const QString &output, const QStringList &baseNames) {
    QString base = QFileInfo(output).completeBaseName();
    if (!baseNames.contains(base))
        base = base.section('-', 0, -2);
    return baseNames.contains(base) ? base : QString();
}

/// True when both files hold the same pixels, as the reference tool reads them.
bool samePixels(const QString &a, const QString &b) {
    QProcess idiff;
    idiff.start("idiff", {"-q", a, b});
    return idiff.waitForFinished(kRunTimeoutMs) && idiff.exitStatus() == QProcess::NormalExit &&
           idiff.exitCode() == 0;
}

} // namespace

class tst_CliExportFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fullDiskFailsOnlyThatFile_data();
    void fullDiskFailsOnlyThatFile();
    void fullFolderSaysNoSpace_data();
    void fullFolderSaysNoSpace();
    void twoRunsIntoOneFolderKeepEveryOutput();
    void overwriteReplacesALinkNotItsTarget();
    void randomFaultsLoseNothing();
};

void tst_CliExportFaults::init() {
    QDir(logDirectory()).removeRecursively();
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
}

void tst_CliExportFaults::fullDiskFailsOnlyThatFile_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<long>("diskBytes");
    // Room for every small output and a metadata copy beside it, never for the large one.
    QTest::newRow("jpeg") << "jpg" << kSmallDiskBytes;
    QTest::newRow("png") << "png" << 8 * kSmallDiskBytes;
    QTest::newRow("tiff") << "tiff" << 8 * kSmallDiskBytes;
}

void tst_CliExportFaults::fullDiskFailsOnlyThatFile() {
    QFETCH(QString, format);
    QFETCH(long, diskBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The large one comes first, so the small ones are written while it fills the disk.
    const QStringList smallOnes{"a", "b", "c", "d"};
    QStringList inputs{TestFixtures::copy(kTwelveMegapixels, dir.path(), "large.jpg")};
    for (const QString &base : smallOnes)
        inputs << TestFixtures::copy(base < "c" ? kSmallJpeg : kOtherJpeg, dir.path(), base + ".jpg");
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const SmallDisk disk(out, diskBytes);
    const auto name = [&](const QString &base) { return base + "." + format; };

    const Run run = runProgram(QStringList{"--cli", "-f", format, "-d", "8", "-o", out} + inputs, kProgram,
                               QProcessEnvironment::systemEnvironment(), disk.childSetup());
    QVERIFY2(run.finished, "the run hung");
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.status, 1);
    const QString noSpace = disk.mounted() ? "No space left on device" : "File too large";
    QVERIFY2(run.err.contains("Could not save file '" + out + "/" + name("large") + "' Error: " + noSpace),
             qPrintable(run.err));
    QVERIFY2(run.err.count("Could not save file") == 1, qPrintable(run.err));
    QStringList expected;
    for (const QString &base : smallOnes)
        expected << name(base);
    QCOMPARE(entriesOf(out), expected);
    for (const QString &file : expected)
        QVERIFY2(decodesCompletely(out + "/" + file), qPrintable(file));
    const QString log = newestLog();
    QCOMPARE(log.count("[CLI] Saved file:"), expected.size());
    QVERIFY(log.contains("[CLI] Finished processing all images"));
}

void tst_CliExportFaults::fullFolderSaysNoSpace_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("jpeg") << "jpg";
    QTest::newRow("png") << "png";
    QTest::newRow("tiff") << "tiff";
}

// An encoder that writes at open (TIFF writes its header) meets a disk that is already full
// there; the output is told as lacking room, so that it is written again once others are done.
void tst_CliExportFaults::fullFolderSaysNoSpace() {
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(kSmallJpeg, dir.path(), "a.jpg");
    QVERIFY(!input.isEmpty());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const SmallDisk disk(out);
    if (!disk.mounted())
        QSKIP("Needs a small disk of its own (tmpfs, as root)");
    const DiskFiller filler(out);

    const Run run = runProgram({"--cli", "-f", format, "-o", out, input}, kProgram);
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    QVERIFY2(
        run.err.contains("Could not save file '" + out + "/a." + format + "' Error: No space left on device"),
        qPrintable(run.err));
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

void tst_CliExportFaults::randomFaultsLoseNothing() {
    const int points = qEnvironmentVariableIsSet("VELMORA_FAULT_POINTS")
                           ? qEnvironmentVariableIntValue("VELMORA_FAULT_POINTS")
                           : kDefaultFaultPoints;
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_FAULT_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELMORA_FAULT_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo() << "Fault points:" << points << "seed (VELMORA_FAULT_SEED):" << seed;
    QRandomGenerator random(seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("in")) && QDir().mkpath(dir.filePath("reference")) &&
            QDir().mkpath(dir.filePath("disk")));
    QStringList inputs;
    QStringList baseNames;
    QMap<QString, QByteArray> sources;
    for (const QString &fixture : kFaultBatch) {
        inputs << TestFixtures::copy(fixture, dir.filePath("in"));
        QVERIFY(!inputs.last().isEmpty());
        baseNames << QFileInfo(inputs.last()).completeBaseName();
        sources.insert(inputs.last(), contentOf(inputs.last()));
    }

    // A run without faults gives the outputs every later one must match, and its duration.
    QElapsedTimer clock;
    clock.start();
    const Run clean = runProgram(QStringList{"--cli", "-o", dir.filePath("reference")} + inputs);
    // Faults fall within the duration of the last complete run (the first one is slower).
    int runMs = int(clock.elapsed());
    QCOMPARE(clean.status, 0);
    QMap<QString, QString> reference; // input base name -> reference output
    for (const QString &name : entriesOf(dir.filePath("reference")))
        reference.insert(inputBaseOf(name, baseNames), dir.filePath("reference/" + name));
    QCOMPARE(reference.size(), inputs.size());

    const SmallDisk disk(dir.filePath("disk"), kBatchDiskBytes);
    const QStringList kinds{"disk fills", "folder turns read-only", "process killed"};
    QMap<QString, int> counts;
    for (int point = 0; point < points; ++point) {
        const QString kind = kinds.at(int(random.bounded(quint32(kinds.size()))));
        const int delayMs = int(random.bounded(quint32(runMs)));
        const QString where = QStringLiteral("point %1: %2 after %3 ms").arg(point).arg(kind).arg(delayMs);
        const QString out = dir.filePath(QStringLiteral("disk/%1").arg(point));
        QVERIFY(QDir().mkpath(out));
        // Without a file system of its own to fill, the disk fills for files beyond a random size.
        const long limit = long(random.bounded(quint32(8 * 1024 * 1024)));
        const SmallDisk perFileLimit(QString(), limit);

        QProcess run;
        if (kind == kinds[0] && !disk.mounted())
            run.setChildProcessModifier(perFileLimit.childSetup());
        run.start(kProgram, QStringList{"--cli", "-o", out} + inputs);
        QVERIFY2(run.waitForStarted(kRunTimeoutMs), qPrintable(where));
        std::unique_ptr<DiskFiller> filler;
        FileFaults::ImmutableGuard readOnly;
        const bool injected = !run.waitForFinished(delayMs);
        if (injected) {
            if (kind == kinds[0] && disk.mounted())
                filler = std::make_unique<DiskFiller>(dir.filePath("disk"));
            else if (kind == kinds[1] && FileFaults::setImmutable(out, true))
                readOnly.path = out;
            else if (kind == kinds[1])
                QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            else if (kind == kinds[2])
                run.kill();
        }
        // It may have ended on its own while the fault was being made.
        QVERIFY2(run.state() == QProcess::NotRunning || run.waitForFinished(kRunTimeoutMs),
                 qPrintable(where + ": the run hung"));
        filler.reset();
        if (!readOnly.path.isEmpty())
            FileFaults::setImmutable(std::exchange(readOnly.path, QString()), false);
        QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        if (kind != kinds[2]) {
            QVERIFY2(run.exitStatus() == QProcess::NormalExit, qPrintable(where + ": crashed\n" + err));
            QVERIFY2(run.exitCode() == 0 || run.exitCode() == 1, qPrintable(where + "\n" + err));
        }
        // Whatever stands under a final name is complete.
        const auto checkOutputs = [&](const QString &when) {
            for (const QString &name : entriesOf(out)) {
                if (name.startsWith(kTemporaryPrefix))
                    continue;
                const QString base = inputBaseOf(name, baseNames);
                QVERIFY2(!base.isEmpty(), qPrintable(where + when + ": stray " + name));
                QVERIFY2(samePixels(out + "/" + name, reference.value(base)),
                         qPrintable(where + when + ": incomplete " + name));
            }
        };
        checkOutputs(QString());
        const QStringList afterFault = entriesOf(out);
        const qsizetype leftOver =
            std::count_if(afterFault.cbegin(), afterFault.cend(),
                          [](const QString &name) { return name.startsWith(kTemporaryPrefix); });
        qInfo().noquote() << where << (injected ? "" : "(the run ended first)") << "-"
                          << afterFault.size() - leftOver << "outputs," << leftOver << "temporary files left";
        if (kind == kinds[0])
            for (const QString &name : entriesOf(out))
                QVERIFY2(!name.startsWith(kTemporaryPrefix), qPrintable(where + ": left " + name));

        // The next run writes everything, and removes what a killed run left.
        clock.restart();
        const Run next = runProgram(QStringList{"--cli", "-o", out} + inputs);
        runMs = std::max(1, int(clock.elapsed()));
        QVERIFY2(next.status == 0,
                 qPrintable(where + QStringLiteral(": next run, status %1\n").arg(next.status) + next.err +
                            next.out));
        checkOutputs(QStringLiteral(", next run"));
        QSet<QString> covered;
        for (const QString &name : entriesOf(out)) {
            QVERIFY2(!name.startsWith(kTemporaryPrefix),
                     qPrintable(where + ": left after the next run " + name));
            covered.insert(inputBaseOf(name, baseNames));
        }
        QCOMPARE(covered.size(), inputs.size());
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            QVERIFY2(contentOf(it.key()) == it.value(), qPrintable(where + ": source changed " + it.key()));
        QVERIFY(QDir(out).removeRecursively());
        ++counts[injected ? kind : QStringLiteral("run ended before the fault")];
    }
    qInfo() << "Fault points passed:" << counts;
}

QTEST_GUILESS_MAIN(tst_CliExportFaults)
#include "tst_cliexportfaults.moc"
