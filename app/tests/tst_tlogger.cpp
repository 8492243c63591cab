/*
 * Pins the log file handling of TLogger: the layout of a line, time differences kept per thread,
 * unique file names, pruning of old files, and the route from Qt's message handler into the
 * current file. Most tests create a logger in a fresh QTemporaryDir, write through log(), and read
 * the file back while the logger is still alive, so a line must have reached the file when log()
 * returns. Pruning and the message handler work through static functions instead; what pruning
 * reports is observed with LogCapture.
 */
#include "tlogger.h"

#include "logcapture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// "[2026-12-21 17:30:01.123,   0.00 ns] [7f12ab] Info  | text "
const QRegularExpression kLinePattern(QStringLiteral(
    R"(^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}), ([ \d]{2}\d\.\d\d) ( ?(?:ns|μs|ms|s|m|h|d))\] )"
    R"(\[([0-9a-f]+)\] (Debug|Info |Warn |Error|Fatal) \| (.*)$)"));

// Returns one entry per line; the empty piece that split() leaves after the final newline is
// dropped. An empty file and one that cannot be opened both give an empty list.
QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The single log file a test's logger made in dir.
QString onlyFile(const QString &dir) {
    // No file or more than one gives an empty path. readLines() then returns nothing, so the size
    // check in the calling test fails.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
    return files.size() == 1 ? files.first().filePath() : QString();
}

bool touch(const QString &path, const QDateTime &modified) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("old log\n");
    // Must come before setFileTime(): buffered data written on closing would set the modification
    // time to now again.
    file.flush();
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class tst_TLogger : public QObject {
    Q_OBJECT
private slots:
    void formatDuration_data();
    void formatDuration();
    void lineFormat_data();
    void lineFormat();
    void deltasPerThread();
    void unknownLevelWritesNothing();
    void sameSecondNamesDoNotClash();
    void existingFileIsNeverTruncated();
    void pruneKeepsNewestTen();
    void pruneWithinBoundsIsSilentWhenQuiet();
    void handlerWritesIntoCurrentLogFile();
};

void tst_TLogger::formatDuration_data() {
    QTest::addColumn<quint64>("nanoseconds");
    QTest::addColumn<QString>("text");
    // The number is padded to six characters and the unit to two, which keeps the columns of the
    // log aligned.
    QTest::newRow("first line") << quint64(0) << "  0.00 ns";
    QTest::newRow("999 ns") << quint64(999) << "999.00 ns";
    QTest::newRow("1 us") << quint64(1000) << "  1.00 \u03bcs";
    QTest::newRow("1.5 ms") << quint64(1500000) << "  1.50 ms";
    QTest::newRow("59 s") << quint64(59000000000ull) << " 59.00  s";
    // The unit changes at 60 s, so 90 s becomes 90 / 60 = 1.50 minutes, while the 59 s above stay
    // seconds.
    QTest::newRow("90 s is minutes") << quint64(90000000000ull) << "  1.50  m";
    QTest::newRow("1 h") << quint64(3600000000000ull) << "  1.00  h";
    QTest::newRow("2 d") << quint64(172800000000000ull) << "  2.00  d";
}

void tst_TLogger::formatDuration() {
    QFETCH(quint64, nanoseconds);
    QFETCH(QString, text);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    QCOMPARE(::formatDuration(nanoseconds), text);
}

void tst_TLogger::lineFormat_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("ending");
    QTest::newRow("info, no location") << int(QtInfoMsg) << QByteArray() << QByteArray() << "Info "
                                       << "hello ";
    // The message is followed by one space and the location by its own leading space, hence two
    // spaces before the bar. Without a file the line ends after the first one.
    QTest::newRow("warning at a:7 in f") << int(QtWarningMsg) << QByteArray("a") << QByteArray("f") << "Warn "
                                         << "hello  | (a:7, f)";
    QTest::newRow("critical at a:7") << int(QtCriticalMsg) << QByteArray("a") << QByteArray() << "Error"
                                     << "hello  | (a:7)";
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray() << QByteArray() << "Debug"
                           << "hello ";
}

void tst_TLogger::lineFormat() {
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, level);
    QFETCH(QString, ending);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "logs" directory does not exist yet; the logger has to create it.
    TLogger logger(dir.path() + "/logs", true);
    // The context stores bare pointers, so the byte arrays have to outlive the log() call. An
    // empty array becomes a null pointer, the form in which Qt passes a missing location.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), file.isEmpty() ? 0 : 7,
                                     function.isEmpty() ? nullptr : function.constData(), "default");
    logger.log(QtMsgType(type), context, QStringLiteral("hello"));
    const QStringList lines = readLines(onlyFile(dir.path() + "/logs"));
    QCOMPARE(lines.size(), 1);
    // Groups of the pattern: 1 is the time, 2 the padded number, 3 its unit, 4 the thread id in
    // hex, 5 the level, and 6 everything after the bar.
    const QRegularExpressionMatch m = kLinePattern.match(lines.first());
    QVERIFY2(m.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(m.captured(5), level);
    QCOMPARE(m.captured(6), ending);
    QCOMPARE(m.captured(4), QString::number(quintptr(QThread::currentThreadId()), 16));
}

void tst_TLogger::deltasPerThread() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TLogger logger(dir.path(), true);
    const QMessageLogContext context;
    // Fresh threads: the time of a thread's previous line belongs to the thread.
    auto runInThread = [](const std::function<void()> &work) {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        // The limit of 5000 ms turns a hanging thread into a false result, which QVERIFY reports.
        return thread->wait(5000);
    };
    QVERIFY(runInThread([&] {
        logger.log(QtInfoMsg, context, "first one");
        QThread::msleep(3);
        logger.log(QtInfoMsg, context, "first two");
    }));
    // Starts after the first thread has finished, which fixes the order of the three lines.
    QVERIFY(runInThread([&] { logger.log(QtInfoMsg, context, "second one"); }));

    const QStringList lines = readLines(onlyFile(dir.path()));
    QCOMPARE(lines.size(), 3);
    QStringList deltas, threads;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = kLinePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        deltas << m.captured(2) + ' ' + m.captured(3).trimmed();
        threads << m.captured(4);
    }
    // Each thread's first line has no predecessor; the clock ticks in microseconds, so a
    // later delta of at least 3 ms is shown in ms.
    QCOMPARE(deltas[0], QString("  0.00 ns"));
    QVERIFY2(deltas[1].endsWith(" ms"), qPrintable(deltas[1]));
    // Had the previous time been kept per logger, this line would show the time since "first two"
    // instead of zero.
    QCOMPARE(deltas[2], QString("  0.00 ns"));
    // The id of the second thread is not compared, since the system may reuse the id of a finished
    // thread.
    QCOMPARE(threads[0], threads[1]);
    QVERIFY(threads[0] != QString::number(quintptr(QThread::currentThreadId()), 16));
}

void tst_TLogger::unknownLevelWritesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TLogger logger(dir.path(), true);
    // 42 is no QtMsgType. The file exists from construction on, so its size of 0 shows that the
    // line was dropped.
    logger.log(QtMsgType(42), QMessageLogContext(), "dropped");
    const QString path = onlyFile(dir.path());
    QVERIFY(!path.isEmpty());
    QCOMPARE(QFileInfo(path).size(), 0);
}

void tst_TLogger::sameSecondNamesDoNotClash() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three loggers made within one second share the time in their names; retry when a
    // second boundary falls between them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A directory of its own for each attempt keeps files of a failed attempt out of the list
        // compared below.
        const QString sub = dir.filePath(QString::number(attempt));
        // The single "s" gives seconds without a leading zero, and this has to match the format
        // the logger uses for its names.
        const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-s");
        TLogger a(sub, true), b(sub, true), c(sub, true);
        const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-s");
        if (before != after)
            continue;
        const QStringList names = QDir(sub).entryList(QDir::Files, QDir::Name);
        // '-' sorts before '.', so the two names with a counter come before the plain one that was
        // created first.
        QCOMPARE(names, QStringList({before + "-1.vmlog", before + "-2.vmlog", before + ".vmlog"}));
        return;
    }
    QFAIL("could not create three loggers within one second");
}

void tst_TLogger::existingFileIsNeverTruncated() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Occupy the names of this second and the next two, as another instance would.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList occupied;
    // Three seconds are covered so that the logger still meets a taken name if the clock moves on
    // before it is constructed.
    for (int s = 0; s < 3; ++s) {
        const QString path = dir.filePath(now.addSecs(s).toString("yyyy-MM-dd-hh-mm-s") + ".vmlog");
        QVERIFY(touch(path, now));
        occupied << path;
    }
    TLogger logger(dir.path(), true);
    logger.log(QtInfoMsg, QMessageLogContext(), "mine");
    for (const QString &path : occupied)
        QCOMPARE(readLines(path), QStringList{"old log"});
    // Three occupied files plus the logger's own.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

void tst_TLogger::pruneKeepsNewestTen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // Names sort unlike their ages: only the modification time decides.
    const QStringList names = {"z.vmlog", "a.vmlog", "m.VMLOG", "b.vmlog", "c.vmlog", "d.vmlog",
                               "e.vmlog", "f.vmlog", "g.vmlog", "h.vmlog", "i.vmlog", "j.vmlog"};
    // Each file is one minute newer than the one before, so z and a are the oldest. With twelve
    // files and ten to keep, exactly these two go.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(touch(dir.filePath(names[i]), base.addSecs(60 * i)));
    // Older than each log file, so it would go first if pruning ignored the suffix. The directory
    // below has a matching name and must not be counted or removed either.
    QVERIFY(touch(dir.filePath("old.txt"), base.addDays(-10)));
    QVERIFY(QDir(dir.path()).mkdir("sub.vmlog"));

    LogCapture capture;
    TLogger::cleanLogs(dir.path(), true);
    QVERIFY(!QFile::exists(dir.filePath("z.vmlog")));
    QVERIFY(!QFile::exists(dir.filePath("a.vmlog")));
    QVERIFY(QFile::exists(dir.filePath("m.VMLOG")));
    QVERIFY(QFile::exists(dir.filePath("old.txt")));
    QVERIFY(QFileInfo(dir.filePath("sub.vmlog")).isDir());
    // QDir matches name filters without regard to case by default, so m.VMLOG is one of the ten.
    QCOMPARE(QDir(dir.path()).entryList({"*.vmlog"}, QDir::Files).size(), 10);
    QVERIFY(capture.contains("Checking if log directory should be pruned. Currently have 12 log files."));
    QVERIFY(capture.contains("Number of logs exceeds max number to keep ( 10 ). Cleaning excess logs."));
}

void tst_TLogger::pruneWithinBoundsIsSilentWhenQuiet() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Exactly ten files is the boundary: the limit is reached but not exceeded, so nothing is
    // deleted.
    for (int i = 0; i < 10; ++i)
        QVERIFY(touch(dir.filePath(QString("%1.vmlog").arg(i)), QDateTime::currentDateTime().addSecs(-i)));
    LogCapture capture;
    TLogger::cleanLogs(dir.path(), false);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 10);
    QVERIFY(capture.lines().isEmpty());
    // Same directory, now with the second argument true: the file count is unchanged, but a
    // message is logged.
    TLogger::cleanLogs(dir.path(), true);
    QVERIFY(capture.contains("Log file count is within bounds", QtInfoMsg));
}

void tst_TLogger::handlerWritesIntoCurrentLogFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Sets up the shared logger that the static logHandler() writes to, so it has to run before
    // the handler is installed.
    TLogger::initialize(dir.path() + "/Logs", true);
    const QString path = TLogger::currentLogFile();
    QVERIFY(path.startsWith(dir.path() + "/Logs/"));
    QVERIFY(path.endsWith(".vmlog"));
    const QtMessageHandler previous = qInstallMessageHandler(&TLogger::logHandler);
    qInfo() << "Streamed:" << QStringLiteral("/x/a.jpg");
    // Restored before the first check that follows, because a failing check returns at once and
    // would leave the handler installed. It also keeps other messages out of the file, where one
    // line is expected.
    qInstallMessageHandler(previous);
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch m = kLinePattern.match(lines.first());
    QVERIFY(m.hasMatch());
    // qInfo() puts quotes around a QString and spaces between the parts. Only the start is
    // compared, since a source location may follow depending on the build.
    QVERIFY2(m.captured(6).startsWith("Streamed: \"/x/a.jpg\" "), qPrintable(m.captured(6)));
}

QTEST_GUILESS_MAIN(tst_TLogger)
#include "tst_tlogger.moc"
