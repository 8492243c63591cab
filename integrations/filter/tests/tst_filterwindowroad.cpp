// The whole road with the real program as the application: the test host's document, a
// photograph, goes through the plug-in into the program's window in plug-in mode and back.

#include "filterhostrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kProgramDir = QStringLiteral(VELMORA_BINARY_DIR "/bin");
const QString kPhotograph = QStringLiteral(VELMORA_FIXTURES_DIR "/images/Nikon_P6000_DSCN0010_gps.jpg");

/// Processes of the build tree (the program, its crash handler) started in this test's
/// isolated session, other than this test itself.
QStringList programsOfThisSession() {
    const QByteArray session = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    const QString buildTree = QStringLiteral(VELMORA_BINARY_DIR "/");
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == ::getpid())
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!exe.startsWith(buildTree))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(session))
            found.append(pid + QLatin1Char(' ') + exe);
    }
    return found;
}

} // namespace

class tst_FilterWindowRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void nothingToChange();

private:
    QTemporaryDir m_dir;
};

void tst_FilterWindowRoad::initTestCase() {
    QVERIFY(QFileInfo(kProgramDir + QStringLiteral("/velmora-lumicor-alpha")).isExecutable());
    QVERIFY(FilterHostRun::writeInstallSetting(kProgramDir));
}

// A silent replay of an image for which Autopilot proposes no edit: the host gets it back
// unchanged, with success, and the program ends.
void tst_FilterWindowRoad::nothingToChange() {
    QVERIFY(m_dir.isValid());
    // Large squares with clean edges: neither noisy nor blurred.
    const QString flat = m_dir.filePath(QStringLiteral("squares.tif"));
    QCOMPARE(
        QProcess::execute(QStringLiteral("oiiotool"),
                          {QStringLiteral("--pattern"),
                           QStringLiteral("checker:width=32:height=32:color1=0.2,0.3,0.4:color2=0.6,0.5,0.4"),
                           QStringLiteral("300x200"), QStringLiteral("3"), QStringLiteral("-d"),
                           QStringLiteral("uint8"), QStringLiteral("-o"), flat}),
        0);
    const FilterHostRun run =
        FilterHostRun::run({QStringLiteral("--image"), flat, QStringLiteral("--plip"), QStringLiteral("1"),
                            QStringLiteral("--play-info"), QStringLiteral("2")});
    const QString log = run.out + run.err;
    QVERIFY2(log.contains(QLatin1String("Handing the image back unchanged, it needs no edits:")),
             qPrintable(log.right(4000)));
    QVERIFY2(run.line(QStringLiteral("start result"))
                 .startsWith(QLatin1String("0 reads 200 200 200 writes 1 1 1")),
             qPrintable(run.out));
    QCOMPARE(run.line(QStringLiteral("checksum")), run.line(QStringLiteral("original")));
    QCOMPARE(run.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(run.line(QStringLiteral("children")), QStringLiteral("none"));
}

void tst_FilterWindowRoad::roundTrip_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("quit");       // the user quits once the window has the image
    QTest::addColumn<bool>("saved");      // else the document stays as it was, with the cancel code
    QTest::addColumn<QString>("denoise"); // how the recorded noise settings begin
    // A replay without the dialog, by a host that tells its play state, wants the result at
    // once: the window exports by itself.
    const QStringList replay{QStringLiteral("--image"),     kPhotograph,
                             QStringLiteral("--plip"),      QStringLiteral("1"),
                             QStringLiteral("--play-info"), QStringLiteral("2")};
    const QStringList deep{QStringLiteral("--mode"), QStringLiteral("11")};
    const QString autopilot = QStringLiteral("dnos={\"category\":\"Denoise\",");
    QTest::newRow("8-bit RGB saved") << replay << false << true << autopilot;
    QTest::newRow("16-bit RGB saved") << replay + deep << false << true << autopilot;
    QTest::newRow("8-bit layer with transparency saved")
        << replay + QStringList{QStringLiteral("--transparency")} << false << true << autopilot;
    // The settings of an earlier run, set by hand, are the ones applied and recorded again.
    const QString recorded =
        QStringLiteral("dnos={\"category\":\"Denoise\",\"enabled\":true,\"model\":\"Severe Noise\","
                       "\"params\":{\"auto\":false,\"param1\":0.8,\"param2\":0.6}}");
    QTest::newRow("16-bit RGB with recorded settings")
        << replay + deep +
               QStringList{QStringLiteral("--descriptor"), recorded, QStringLiteral("--descriptor"),
                           QStringLiteral("manu=1")}
        << false << true << recorded + QLatin1Char(' ');
    const QStringList shown{QStringLiteral("--image"), kPhotograph};
    QTest::newRow("quit without saving") << shown << true << false << QStringLiteral("dnos={} ");
    // The host's cancel ends the program, which cleans up after itself as on a quit.
    QTest::newRow("cancelled by the host")
        << shown + QStringList{QStringLiteral("--cancel-after"), QStringLiteral("3000")} << false << false
        << QStringLiteral("dnos={} ");
}

void tst_FilterWindowRoad::roundTrip() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, quit);
    QFETCH(bool, saved);
    QFETCH(QString, denoise);
    // The user's quit: once the window asks for the preview of the host's image, the program
    // is told to end, as the desktop does when the user quits it.
    bool quitSent = false;
    const auto quitOnceShown = [&quitSent](const QString &err) {
        if (quitSent || !err.contains(QLatin1String("Requesting proc")))
            return;
        for (const QString &program : programsOfThisSession()) {
            if (program.endsWith(QLatin1String("/bin/velmora-lumicor-alpha")))
                quitSent = ::kill(program.section(QLatin1Char(' '), 0, 0).toInt(), SIGTERM) == 0;
        }
    };
    const FilterHostRun run =
        quit ? FilterHostRun::run(arguments, {}, quitOnceShown) : FilterHostRun::run(arguments);
    QCOMPARE(quitSent, quit);
    const QString log = run.out + run.err;
    QVERIFY2(log.contains(QLatin1String("Serving host: \"Photoshop\"")), qPrintable(log.right(4000)));
    QCOMPARE(run.err.count(QStringLiteral("Cannot Proceed")), 0);

    const QString descriptor = run.line(QStringLiteral("descriptor"));
    if (!saved) {
        QVERIFY2(run.line(QStringLiteral("start result")).startsWith(QLatin1String("-128 ")),
                 qPrintable(run.out));
        QCOMPARE(run.line(QStringLiteral("checksum")), run.line(QStringLiteral("original")));
        // The parameters are recorded as they were before the run.
        QVERIFY2(descriptor.contains(QLatin1String("upsc={} ")), qPrintable(descriptor));
    } else {
        // One write per plane over the whole document: the result has the document's size.
        const bool alpha = arguments.contains(QStringLiteral("--transparency"));
        const QString requests = alpha ? QStringLiteral("0 reads 480 480 480 1 writes 1 1 1 1")
                                       : QStringLiteral("0 reads 480 480 480 writes 1 1 1");
        QVERIFY2(run.line(QStringLiteral("start result")).startsWith(requests),
                 qPrintable(run.out + log.right(4000)));
        QVERIFY(log.contains(QLatin1String("Successfully saved image")));
        QVERIFY2(run.line(QStringLiteral("checksum")) != run.line(QStringLiteral("original")),
                 "the engine changed the photograph");
        // The window's settings, with the enlargement held at the host's size.
        QVERIFY2(descriptor.contains(QRegularExpression(QStringLiteral(
                     "upsc=\\{\"category\":\"Enhance\".*\"height\":480,.*\"scale\":1,.*\"width\":640\\}"))),
                 qPrintable(descriptor));
        QVERIFY(descriptor.contains(QLatin1String("vers=1")));
    }
    QVERIFY2(descriptor.startsWith(denoise), qPrintable(descriptor));
    QCOMPARE(run.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(run.line(QStringLiteral("children")), QStringLiteral("none"));
    // No private copy of the document is left either.
    QCOMPARE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                 .entryList({QStringLiteral("Velmora_Lumicor_PS_Plugin-*")}, QDir::AllEntries),
             QStringList());
    // The program's own helpers end with it.
    QElapsedTimer waited;
    waited.start();
    while (!programsOfThisSession().isEmpty() && waited.elapsed() < 5000)
        QThread::msleep(100);
    QCOMPARE(programsOfThisSession(), QStringList());
}

QTEST_GUILESS_MAIN(tst_FilterWindowRoad)
#include "tst_filterwindowroad.moc"
