/*
 * Tests the usage event log by calling TEventTracker and reading the file it writes, one JSON
 * object per line. The file path is built from the organization and application names, so these
 * are set once before any test, and the file is removed before each test so that event counts
 * start at zero. The cases cover the path, the off switch, the content of accepted events and a
 * write that the system cuts short.
 */
#include "teventtracker.h"

#include <filesizelimit.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {
// A missing file gives an empty list. A line that is not valid JSON gives an empty object that
// still counts, so a damaged log shows up in the size checks.
QList<QJsonObject> recordedEvents() {
    QFile file(TEventTracker::eventFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Each event ends in a newline, so the split leaves an empty last piece that is no event.
        if (!line.isEmpty())
            events << QJsonDocument::fromJson(line).object();
    }
    return events;
}
} // namespace

class tst_TEventTracker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName("Velmora");
        QCoreApplication::setApplicationName("Velmora Lumicor Alpha");
    }
    // The result is ignored because the file need not exist yet.
    void init() { QFile::remove(TEventTracker::eventFilePath()); }

    void fileLiesBesideTheLogs() {
        QCOMPARE(TEventTracker::eventFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     "/Velmora/Velmora Lumicor Alpha/Logs/usage-events.jsonl");
    }

    void nothingRecordedWhileOff() {
        TEventTracker tracker;
        QVERIFY(!tracker.enabled());
        QVERIFY(!tracker.track("CLI Started", {{"files_total", 3}}));
        // track() returns before it reaches the disk, so switching tracking off leaves no empty
        // file behind either.
        QVERIFY(!QFile::exists(TEventTracker::eventFilePath()));
    }

    void acceptedEventsAppendJsonLines() {
        TEventTracker tracker;
        QSignalSpy enabledSpy(&tracker, &TEventTracker::enabledChanged);
        tracker.setEnabled(true);
        // Setting the same value again must emit nothing, hence a count of 1 below.
        tracker.setEnabled(true);
        QCOMPARE(enabledSpy.count(), 1);
        tracker.setDev(true);
        tracker.setUniqueId("3f1c1a52-0000-4000-8000-000000000001");
        QVERIFY(tracker.track("CLI Started", {{"files_total", qint64(3)}, {"output_format", "JPEG"}}));
        tracker.setEnabled(false);
        // An event sent while tracking is off is lost, not queued: switching it on again does not
        // bring it back, and the log ends with two events, not three.
        QVERIFY(!tracker.track("Dropped", {}));
        tracker.setEnabled(true);
        QVERIFY(tracker.track("Export Finished", {{"images_total", 2}}));

        const QList<QJsonObject> events = recordedEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].value("event").toString(), QString("CLI Started"));
        QCOMPARE(events[0].value("uniqueId").toString(), QString("3f1c1a52-0000-4000-8000-000000000001"));
        QCOMPARE(events[0].value("dev").toBool(), true);
        const QJsonObject parameters = events[0].value("parameters").toObject();
        QCOMPARE(parameters.value("files_total").toInt(), 3);
        QCOMPARE(parameters.value("output_format").toString(), QString("JPEG"));
        QCOMPARE(events[1].value("event").toString(), QString("Export Finished"));
    }

    // An event the disk takes only in part is not recorded, and spoils none after it.
    void eventCutShortLeavesNoPart() {
        TEventTracker tracker;
        tracker.setEnabled(true);
        QVERIFY(tracker.track("Application Started", {}));
        const qint64 size = QFileInfo(TEventTracker::eventFilePath()).size();
        QVERIFY(size > 0);

        // Declared outside the block so that the result outlives the limit, which must be gone
        // before the next event is tracked.
        bool recorded = true;
        {
            const FileSizeLimit limit(size + 10); // takes a part of the next line only
            QVERIFY(limit.isSet());
            // Registered before the call that warns; Qt Test also fails the test if the expected
            // warning never comes.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not record usage event:"));
            recorded = tracker.track("Image Opened", {{"format", "JPEG"}});
        }
        QVERIFY(!recorded);
        // The tracker cuts the file back to its former length. With 150 bytes before and a limit
        // of 160, ten bytes of the new line may land, and the size must be 150 again.
        QCOMPARE(QFileInfo(TEventTracker::eventFilePath()).size(), size);

        QVERIFY(tracker.track("Export Finished", {}));
        // Left-over bytes would have joined the start of "Export Finished" into one unreadable
        // line.
        const QList<QJsonObject> events = recordedEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].value("event").toString(), QString("Application Started"));
        QCOMPARE(events[1].value("event").toString(), QString("Export Finished"));
    }
};

QTEST_GUILESS_MAIN(tst_TEventTracker)
#include "tst_teventtracker.moc"
