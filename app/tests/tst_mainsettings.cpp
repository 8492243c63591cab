/*
 * Starts the real program as a child process and checks the settings store it leaves behind, read
 * through the same organisation and application name. The first start, made once before the other
 * tests, has to fill an absent store; the data-driven test then compares stored values with the
 * expected defaults, and the last test starts the program again to see that its identity survives.
 * The tests share that store on disk and the id remembered from the first start, so they depend on
 * running in declaration order.
 */
#include "programrun.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTest>
#include <QUuid>

#include <csignal>

namespace {

// Bounds two separate waits in startOnce(), first for the store and log line, then for the exit,
// so one start can use this span twice before it fails.
constexpr int kSettleTimeoutMs = 30000;

// The store the graphical mode writes and the command line reads, opened as the command line
// opens it (organisation and application name of the program).
std::unique_ptr<QSettings> programSettings() {
    // Each call builds a new object and syncs it, so values another process has written since the
    // last call are picked up.
    auto settings =
        std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("Velmora Lumicor Alpha"));
    settings->sync();
    return settings;
}

// Startup counts as settled only once all of these are present. A name listed here that the
// program doesn't write makes startOnce() wait out its timeout and fail.
const QStringList kKeys{"windowGeometry",
                        "uniqueId",
                        "snoozeUpdateDialogUntil",
                        "deviceId",
                        "autopilotSubjectType",
                        "autopilotFaceDetection",
                        "autopilotSharpenBlurs",
                        "autopilotUpscalingType",
                        "autopilotUpscalingFactor",
                        "maskOverlayColor",
                        "maskOverlayOpacity",
                        "lensCorrectionEnabled",
                        "savePrefix",
                        "saveSuffix",
                        "saveAppendFilters",
                        "saveAllowOverwrite",
                        "saveFolderValue",
                        "saveImageFormat",
                        "saveJpegQuality",
                        "saveTiffCompression",
                        "saveTiffBitDepth",
                        "lastViewMode",
                        "windowVisibility",
                        "outputFolderList",
                        "trackAllowSendingImages",
                        "allowEventTracking",
                        "promptRawLRC"};

// Tests presence only, so a default of false or zero counts as written. It is polled while the
// program runs, hence the store is reopened on each call.
bool holdsEveryKey() {
    const auto settings = programSettings();
    return std::all_of(kKeys.cbegin(), kKeys.cend(),
                       [&](const QString &key) { return settings->contains(key); });
}

// Starts the graphical program, waits until its window has written the store and logged its
// start, and ends it as the session does. A termination request quits the program cleanly,
// and the store writes what it still holds as the program quits.
bool startOnce() {
    QProcess process;
    process.start(kProgram, {});
    if (!process.waitForStarted())
        return false;
    // This run's own log lines (echoed to standard error): the log folder holds earlier runs' too.
    QString log;
    // qWaitFor processes events between polls, which lets QProcess collect the child's output. The
    // text is accumulated because the awaited message may arrive split over two reads. On a later
    // start the keys are already there from the first, so the log line is what shows that this run
    // has come up.
    const bool settled = QTest::qWaitFor(
        [&] {
            log += QString::fromUtf8(process.readAllStandardError());
            return holdsEveryKey() && log.contains("Main window loaded");
        },
        kSettleTimeoutMs);
    // Sent even when the wait timed out, so that a failed start leaves no program running into the
    // next test; the timeout still fails the run through settled.
    process.terminate();
    if (!process.waitForFinished(kSettleTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // NormalExit means the program handled the signal and returned by itself; death by the raw
    // signal would be reported as CrashExit. With SIGTERM being 15, the expected code is 143.
    return settled && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 128 + SIGTERM;
}

} // namespace

/// The settings store of the graphical mode as the command line sees it: the first start writes
/// every key with its default, later starts keep them, and every type reads back.
class tst_MainSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultsAsTheCommandLineReadsThem_data();
    void defaultsAsTheCommandLineReadsThem();
    void identityKeptOnLaterStarts();

private:
    QString m_firstId;
};

void tst_MainSettings::initTestCase() {
    // A store left by an earlier run would make the defaults below meaningless, so its file must
    // not exist yet. A failure in initTestCase() makes Qt Test skip the other tests.
    QVERIFY(!QFile::exists(programSettings()->fileName()));
    QVERIFY(startOnce());
    m_firstId = programSettings()->value("uniqueId").toString();
}

void tst_MainSettings::defaultsAsTheCommandLineReadsThem_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    const QVariantList folders{QVariantMap{{"text", "Original Folder"}, {"value", "preserve"}},
                               QVariantMap{{"text", "Browse..."}, {"value", "browse"}}};
    // Covers the names in kKeys except uniqueId, which has no fixed value and is checked in
    // identityKeptOnLaterStarts(). The C++ type of each value matters: it selects the comparison,
    // so "16" is compared as text and 95 as an integer.
    const QList<std::pair<QString, QVariant>> rows{
        {"windowGeometry", QRect(0, 0, 0, 0)},
        {"snoozeUpdateDialogUntil", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime)},
        {"deviceId", -2},
        {"autopilotSubjectType", "Subject"},
        {"autopilotFaceDetection", true},
        {"autopilotSharpenBlurs", QStringList{"medium", "high"}},
        {"autopilotUpscalingType", "auto"},
        {"autopilotUpscalingFactor", 2},
        {"maskOverlayColor", QColor(Qt::red)},
        {"maskOverlayOpacity", 0.5},
        {"lensCorrectionEnabled", true},
        {"savePrefix", ""},
        {"saveSuffix", "-velmora"},
        {"saveAppendFilters", true},
        {"saveAllowOverwrite", false},
        {"saveFolderValue", "preserve"},
        {"saveImageFormat", "preserve"},
        {"saveJpegQuality", 95},
        {"saveTiffCompression", "zip"},
        {"saveTiffBitDepth", "16"},
        {"lastViewMode", 2},
        {"windowVisibility", 2},
        {"outputFolderList", folders},
        {"trackAllowSendingImages", false},
        {"allowEventTracking", false},
        {"promptRawLRC", true},
    };
    for (const auto &[key, value] : rows)
        QTest::newRow(qPrintable(key)) << key << value;
}

void tst_MainSettings::defaultsAsTheCommandLineReadsThem() {
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const auto settings = programSettings();
    // Checked before the value because a missing key converts to a plausible default: an absent
    // allowEventTracking would read as false and match its row.
    QVERIFY2(settings->contains(key), qPrintable(key));
    const QVariant stored = settings->value(key);
    // A settings file may hand back plain text for numbers and booleans, so the stored value is
    // converted to the expected type before comparing; comparing the two variants directly could
    // fail on type alone. Strings take the default branch.
    switch (expected.typeId()) {
    case QMetaType::QRect:
        QCOMPARE(stored.toRect(), expected.toRect());
        break;
    case QMetaType::QDateTime:
        QCOMPARE(stored.toDateTime(), expected.toDateTime());
        break;
    case QMetaType::QColor:
        QCOMPARE(stored.value<QColor>(), expected.value<QColor>());
        break;
    case QMetaType::QStringList:
        QCOMPARE(stored.toStringList(), expected.toStringList());
        break;
    case QMetaType::QVariantList:
        QCOMPARE(stored.toList(), expected.toList());
        break;
    case QMetaType::Bool:
        QCOMPARE(stored.toBool(), expected.toBool());
        break;
    case QMetaType::Int:
        QCOMPARE(stored.toInt(), expected.toInt());
        break;
    case QMetaType::Double:
        QCOMPARE(stored.toDouble(), expected.toDouble());
        break;
    default:
        QCOMPARE(stored.toString(), expected.toString());
    }
}

void tst_MainSettings::identityKeptOnLaterStarts() {
    // Rules out an empty or malformed id first; otherwise two equally useless strings would
    // compare as equal below.
    QVERIFY(!QUuid::fromString(m_firstId).isNull());
    QVERIFY(startOnce());
    QCOMPARE(programSettings()->value("uniqueId").toString(), m_firstId);
    // A list shows that a later start neither appends to a stored default nor flattens it: two
    // entries must still be two, in the same order.
    QCOMPARE(programSettings()->value("autopilotSharpenBlurs").toStringList(),
             (QStringList{"medium", "high"}));
}

QTEST_MAIN(tst_MainSettings)
#include "tst_mainsettings.moc"
