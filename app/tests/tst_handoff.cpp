#include "programrun.h"
#include "testfixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr auto kFixture = "images/Nikon_D300_lens_data_progressive.jpg";
constexpr auto kAppTitle = " - Velmora Lumicor Alpha 1.1.6.0.rc";
constexpr auto kLoaded = "QML engine loaded";
constexpr int kStartTimeoutMs = 20000;
// A later instance with no host request waits this long for a server's answer.
constexpr int kNoAnswerWaitMs = 5000;
// The window keeps its current image for images merged within this long of its last batch.
constexpr int kMergingIntervalMs = 1000;

// One instance of the program, its log lines (echoed to standard error) gathered as they come.
class Instance {
public:
    explicit Instance(const QStringList &arguments) {
        m_process.start(kProgram, arguments);
        m_clock.start();
    }
    ~Instance() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    qint64 elapsed() const { return m_clock.elapsed(); }

    QString log() {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    bool waitForLog(const QString &text, int timeoutMs = kStartTimeoutMs) {
        return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QString m_log;
};

// Titles of the windows on the display, from the X server itself.
QStringList windowTitles() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(5000))
        return {};
    QStringList titles;
    static const QRegularExpression name(QStringLiteral("^\\s*0x[0-9a-f]+ \"(.*)\": \\("));
    for (const QString &line : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = name.match(line);
        if (match.hasMatch())
            titles << match.captured(1);
    }
    return titles;
}

bool waitForTitle(const QString &title) {
    return QTest::qWaitFor([&] { return windowTitles().contains(title); }, kStartTimeoutMs);
}

} // namespace

/// Instances of the real program on one display: a later launch with a host request hands it
/// to the running instance and ends before it shows anything; one without a request opens its
/// own window after waiting for an answer that never comes; once the server is killed, the
/// next instance takes its place. The tests run in order on the same first instance.
class tst_HandOff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostRequestJoinsTheRunningInstance();
    void launchWithoutRequestOpensItsOwnWindow();
    void nextInstanceServesAfterTheServerIsKilled();

private:
    QString image(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<Instance> m_first;
    QElapsedTimer m_sinceLaunchBatch;
};

void tst_HandOff::initTestCase() {
    QVERIFY(m_dir.isValid());
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(!TestFixtures::copy(kFixture, m_dir.path(), name).isEmpty());
    m_first = std::make_unique<Instance>(QStringList{"--editor=Test", image("a.jpg")});
    QVERIFY2(m_first->waitForLog("Local server started on"), qPrintable(m_first->log()));
    QVERIFY2(m_first->waitForLog(kLoaded), qPrintable(m_first->log()));
    QVERIFY2(waitForTitle("a.jpg" + QString(kAppTitle)), qPrintable(windowTitles().join('\n')));
    // The title shows once the window has taken its launch batch.
    m_sinceLaunchBatch.start();
}

void tst_HandOff::hostRequestJoinsTheRunningInstance() {
    // Images merged within the interval of the launch batch would not switch the current image:
    // the rule itself is one of time, so this waits for the interval to pass.
    QVERIFY(QTest::qWaitFor([&] { return m_sinceLaunchBatch.hasExpired(kMergingIntervalMs); }));
    Instance second({"--editor=Test", image("b.jpg")});
    // It ends on the server's answer, not after the wait for one, and shows no window.
    QVERIFY2(second.process().waitForFinished(kStartTimeoutMs), qPrintable(second.log()));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(second.log().contains("Received message from local server: \"quit"), qPrintable(second.log()));
    QVERIFY(!second.log().contains(kLoaded));
    // The running window now shows the handed-over image, after the one it started with.
    QVERIFY2(waitForTitle("b.jpg" + QString(kAppTitle)), qPrintable(windowTitles().join('\n')));
}

void tst_HandOff::launchWithoutRequestOpensItsOwnWindow() {
    Instance plain({});
    QVERIFY2(plain.waitForLog(kLoaded, kNoAnswerWaitMs + kStartTimeoutMs), qPrintable(plain.log()));
    QVERIFY2(plain.elapsed() >= kNoAnswerWaitMs - 200, qPrintable(QString::number(plain.elapsed())));
    QVERIFY(!plain.log().contains("Local server started on"));
    QVERIFY(waitForTitle(QStringLiteral("Velmora Lumicor Alpha 1.1.6.0.rc")));
    QCOMPARE(m_first->process().state(), QProcess::Running);
}

void tst_HandOff::nextInstanceServesAfterTheServerIsKilled() {
    m_first->process().kill(); // SIGKILL: no clean-up of the election key
    QVERIFY(m_first->process().waitForFinished());
    Instance next({"--editor=Test", image("c.jpg")});
    QVERIFY2(next.waitForLog("Local server started on"), qPrintable(next.log()));
    QVERIFY2(next.waitForLog(kLoaded), qPrintable(next.log()));
    // A server does not wait for anyone's answer: it never connects to another.
    QVERIFY2(!next.log().contains("Connecting to local server"), qPrintable(next.log()));
    QVERIFY(waitForTitle("c.jpg" + QString(kAppTitle)));
}

QTEST_GUILESS_MAIN(tst_HandOff)
#include "tst_handoff.moc"
