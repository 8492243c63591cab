/*
 * Checks the crash client and the handler end to end, judging them by exit codes and by the files
 * left in a temporary database directory. The program plays two parts: started with "--child" it
 * is the process that starts the handler and then crashes or ends, otherwise it runs the test
 * cases. The crash cases start the program again through runSelf and read the report from disk.
 * Where no real crash is wanted, HandlerRun speaks the line protocol to the handler itself, which
 * must acknowledge its configuration before any crash records are sent.
 */
#include "client/crash_report_database.h"
#include "client/crashpad_client.h"
#include "handlerprotocol_p.h"

#include <filesizelimit.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kProcessTimeoutMs = 30000;
// Smaller than any settings record or report, so that the file system cuts each one short.
constexpr qint64 kSmallFileLimit = 16;

// Child mode of this test program: start the handler, then end as the argument says.
int runChild(const char *database, const char *ending) {
    // Each early failure has its own exit code, 3 for the database and 4 for the handler, so that
    // a child that never got as far as its ending is not taken for one that crashed or ended
    // normally.
    auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database));
    if (!db || !db->GetSettings()->SetUploadsEnabled(true))
        return 3;
    crashpad::CrashpadClient client;
    const bool started = client.StartHandler(
        base::FilePath(CRASHPAD_HANDLER_PATH), base::FilePath(database), base::FilePath(database), "",
        {{"appName", "Velmora Lumicor Alpha"}, {"token", "secret-token-value"}}, {"--no-rate-limit"}, false,
        false, {base::FilePath("/logs/run.vmlog")});
    if (!started)
        return 4;
    // An ending other than "segv" or "abort" falls through to the normal return with 0.
    if (std::strcmp(ending, "segv") == 0)
        std::raise(SIGSEGV);
    if (std::strcmp(ending, "abort") == 0)
        std::abort();
    return 0;
}

QJsonObject onlyReport(const QString &database) {
    // Anything but exactly one readable report gives an empty object, so a caller's isEmpty()
    // check covers no report, two reports and an unreadable one alike.
    const QFileInfoList reports = QDir(database + "/reports").entryInfoList({"*.json"}, QDir::Files);
    if (reports.size() != 1)
        return {};
    QFile file(reports.first().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList filesIn(const QString &folder) {
    // Hidden files count too, so that a temporary file whose name starts with a dot also shows up
    // as a leftover.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

/// The handler started directly, configured for database and acknowledged.
class HandlerRun {
public:
    explicit HandlerRun(const QString &database, bool smallFileLimit = false) {
        // The modifier runs in the child process before the handler's program is loaded, so it has
        // to be set before start(), and the limit does not touch this test process.
        if (smallFileLimit)
            m_handler.setChildProcessModifier([] { FileSizeLimit::setForGood(kSmallFileLimit); });
        m_handler.start(CRASHPAD_HANDLER_PATH, {"--no-rate-limit"});
        using namespace crashpad::protocol;
        // Tabs and newlines separate fields and records, so the path is percent-encoded: a tab in
        // it travels as %09 and cannot split the record.
        m_handler.write(QByteArray(kDatabase) + '\t' + QFile::encodeName(database).toPercentEncoding() +
                        '\n' + kReady + '\n');
        // Output may arrive in pieces, so waiting goes on until a whole line is there. The loop
        // also ends when the handler exits or the timeout passes; the comparison with "ok" then
        // fails and the run counts as not acknowledged.
        while (m_handler.waitForReadyRead(kProcessTimeoutMs) && !m_handler.canReadLine()) {
        }
        m_acknowledged = m_handler.readLine() == QByteArray(kAck) + '\n';
    }
    bool acknowledged() const { return m_acknowledged; }
    /// Sends the records (none: the client ended normally), ends the input and returns the
    /// handler's exit code, or -1 when it did not end by itself.
    int finish(const QByteArray &records = {}) {
        m_handler.write(records);
        // The handler takes the end of its input as the end of the client, so the channel is
        // closed even when no records were sent.
        m_handler.closeWriteChannel();
        if (!m_handler.waitForFinished(kProcessTimeoutMs) || m_handler.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_handler.exitCode();
    }

private:
    // Destroying a QProcess kills a process that still runs, so a test that fails early leaves no
    // handler behind.
    QProcess m_handler;
    bool m_acknowledged = false;
};

QByteArray crashRecords() {
    using namespace crashpad::protocol;
    // Starting from a QByteArray makes each + append text. The result is the crash record with
    // signal 11 and process 4242, then "backtrace", two frames and "end", each on its own line.
    return QByteArray(kCrash) + "\t11\t4242\n" + kBacktrace + "\n#0 frame\n#1 frame\n" + kEnd + '\n';
}

} // namespace

class tst_Crashpad : public QObject {
    Q_OBJECT
private slots:
    void databaseSettings();
    void settingsCutShortKeepEarlierOnes();
    void crashLeavesReport_data();
    void crashLeavesReport();
    void normalEndLeavesNoReport();
    void reportCutShortIsNoReport();
    void missingHandlerFailsToStart();

private:
    int runSelf(const QString &database, const QString &ending, QProcess::ExitStatus *status = nullptr);
};

// Runs this program as the child and returns its exit code, -1 when it crashed or -1000 when it
// did not finish in time. A status pointer is left untouched on a timeout.
int tst_Crashpad::runSelf(const QString &database, const QString &ending, QProcess::ExitStatus *status) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", database, ending});
    if (!child.waitForFinished(kProcessTimeoutMs))
        return -1000;
    if (status)
        *status = child.exitStatus();
    return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
}

void tst_Crashpad::databaseSettings() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The test never creates "Logs", yet the reports folder is expected in "crashpad" directly
    // under the temporary directory, as if "Logs/.." had been folded away.
    const std::string path = (dir.path() + "/Logs/../crashpad").toStdString();
    auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(path));
    QVERIFY(db);
    QVERIFY(QFileInfo(dir.path() + "/crashpad/reports").isDir());
    bool enabled = true;
    // A missing record is reported by the return value, not as a stored "false".
    QVERIFY(!db->GetSettings()->GetUploadsEnabled(&enabled)); // nothing stored yet
    QVERIFY(db->GetSettings()->SetUploadsEnabled(true));
    QVERIFY(db->GetSettings()->GetUploadsEnabled(&enabled));
    QVERIFY(enabled);
    QVERIFY(!crashpad::CrashReportDatabase::Initialize(base::FilePath("")));
}

void tst_Crashpad::settingsCutShortKeepEarlierOnes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(dir.path().toStdString()));
    QVERIFY(db);
    QVERIFY(db->GetSettings()->SetUploadsEnabled(true));
    const QStringList before = filesIn(dir.path());
    bool stored = true;
    {
        // The block keeps the limit to this one write. The record for false takes 32 bytes as
        // indented JSON, twice the 16 allowed, so it cannot be written whole.
        const FileSizeLimit limit(kSmallFileLimit);
        QVERIFY(limit.isSet());
        stored = db->GetSettings()->SetUploadsEnabled(false);
    }
    QVERIFY(!stored);
    // Starts as false, so that the true expected below can only come from the earlier record.
    bool enabled = false;
    QVERIFY(db->GetSettings()->GetUploadsEnabled(&enabled));
    QVERIFY(enabled);
    QCOMPARE(filesIn(dir.path()), before); // no half-written record left beside it
}

void tst_Crashpad::crashLeavesReport_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("signal");
    QTest::newRow("segmentation fault") << "segv" << int(SIGSEGV);
    QTest::newRow("abort") << "abort" << int(SIGABRT);
}

void tst_Crashpad::crashLeavesReport() {
    QFETCH(QString, ending);
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess::ExitStatus status = QProcess::NormalExit;
    // The report is read right after the child is gone, without waiting or retrying, so it must be
    // on disk by then.
    QCOMPARE(runSelf(dir.path(), ending, &status), -1);
    QCOMPARE(status, QProcess::CrashExit);

    const QJsonObject report = onlyReport(dir.path());
    QVERIFY(!report.isEmpty());
    QCOMPARE(report.value("signal").toInt(), signal);
    QVERIFY(!report.value("backtrace").toArray().isEmpty());
    QCOMPARE(report.value("annotations").toObject().value("appName").toString(),
             QString("Velmora Lumicor Alpha"));
    QCOMPARE(report.value("attachments").toArray(), QJsonArray({"/logs/run.vmlog"}));
    // The default is true, so a report without the "uploaded" field fails as well.
    QCOMPARE(report.value("uploaded").toBool(true), false);
    // The upload token is a credential: it never lands in a report on disk.
    QFile file(QDir(dir.path() + "/reports").entryInfoList({"*.json"}).first().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searching the raw bytes finds the token under any key, not just among the annotations.
    QVERIFY(!file.readAll().contains("secret-token-value"));
}

void tst_Crashpad::normalEndLeavesNoReport() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HandlerRun handler(dir.path());
    QVERIFY(handler.acknowledged());
    // No crash record is sent, so the handler must exit with 0 on the end of its input.
    QCOMPARE(handler.finish(), 0);
    QVERIFY(filesIn(dir.path() + "/reports").isEmpty());
}

// A report the disk cannot take whole fails the handler and leaves nothing behind.
void tst_Crashpad::reportCutShortIsNoReport() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HandlerRun handler(dir.path(), true);
    QVERIFY(handler.acknowledged());
    // The handler was acknowledged under the limit, so exit code 1 comes from the report it could
    // not write and not from its start.
    QCOMPARE(handler.finish(crashRecords()), 1);
    QCOMPARE(filesIn(dir.path() + "/reports"), QStringList());
}

void tst_Crashpad::missingHandlerFailsToStart() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    crashpad::CrashpadClient client;
    // The program path lies in a folder that does not exist, so nothing can be started and
    // StartHandler must say so.
    QVERIFY(!client.StartHandler(base::FilePath((dir.path() + "/none/crashpad_handler").toStdString()),
                                 base::FilePath(dir.path().toStdString()),
                                 base::FilePath(dir.path().toStdString()), "", {}, {}, false, false));
}

// The child mode is chosen before any Qt application object or test exists. It needs exactly four
// arguments: the program, "--child", the database and the ending; anything else goes to Qt Test.
int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    tst_Crashpad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashpad.moc"
