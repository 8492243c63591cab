/*
 * Tests the update checker against feed files written to a temporary directory, so no network is
 * needed. check() first lets the checker find an update in one feed, then points it at the feed of
 * the current row, and compares the single signal that follows and the list of versions on offer.
 * Results arrive through the event loop, so the spies must exist before a check starts and the
 * test has to wait afterwards. Opening the update page is tested with a replaced URL opener that
 * records pages instead of showing them.
 */
#include "tupdatechecker.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One feed entry as JSON. The version fills both places marked %1, the version field and the end
// of the notes address.
QByteArray entry(const QString &version, bool compatible = true) {
    return QStringLiteral(
               R"({"app_version": "%1", "release_datetime": "2026-03-05T10:00:00",)"
               R"( "release_notes_url": "https://example.org/%1", "release_highlights": "<p>New</p>",)"
               R"( "inapp_installer_file_size_bytes": 350000000, "is_compatible": %2})")
        .arg(version, compatible ? "true" : "false")
        .toUtf8();
}
} // namespace

class tst_TUpdateChecker : public QObject {
    Q_OBJECT
private slots:
    // A default QSettings finds its storage through these two names, so they must be set before a
    // checker or a test touches the settings.
    void initTestCase() {
        QCoreApplication::setOrganizationName("Velmora");
        QCoreApplication::setApplicationName("Velmora Lumicor Alpha");
        QVERIFY(m_dir.isValid());
    }

    void feedIsTheSetting() {
        QVERIFY(TUpdateChecker().feedFile().isEmpty());
        QSettings().setValue("updateFeedFile", "/somewhere/feed.json");
        QCOMPARE(TUpdateChecker().feedFile(), "/somewhere/feed.json");
        // Settings outlast the process, so the value is removed to keep it from later checkers and
        // runs.
        QSettings().remove("updateFeedFile");
    }

    void check_data() {
        QTest::addColumn<QByteArray>("feed"); // empty: no feed file at all
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("signal");
        // Having no feed is not an error: it reports "no update", whether or not the user asked.
        QTest::newRow("no feed") << QByteArray() << false << QStringList() << "none";
        QTest::newRow("no feed, asked for") << QByteArray() << true << QStringList() << "none";
        // Against version 2.0.0 the entry 1.9.9 is dropped and the other two keep their feed
        // order. The incompatible 2.0.1 is still offered.
        QTest::newRow("newer versions in feed order")
            << "[" + entry("2.1.0") + "," + entry("1.9.9") + "," + entry("2.0.1", false) + "]" << false
            << QStringList{"2.1.0", "2.0.1"} << "available";
        QTest::newRow("object with updates")
            << R"({"updates": [)" + entry("2.0.1") + "]}" << true << QStringList{"2.0.1"} << "available";
        // The running version itself is not an update.
        QTest::newRow("nothing newer") << "[" + entry("2.0.0") + "]" << true << QStringList() << "none";
        // "kept" is a marker for the version offered by the earlier check: a failed check must not
        // clear that list.
        QTest::newRow("malformed") << QByteArray("[{") << true << QStringList{"kept"} << "failed";
        // Well-formed JSON that holds no list of updates fails like malformed JSON.
        QTest::newRow("no list") << QByteArray(R"({"version": 3})") << false << QStringList{"kept"}
                                 << "failed";
    }

    void check() {
        QFETCH(QByteArray, feed);
        QFETCH(bool, manual);
        QFETCH(QStringList, offered);
        QFETCH(QString, signal);
        TUpdateChecker checker;
        checker.setProperty("version", "2.0.0");
        // What a previous check offered, to see what a failed check keeps.
        const QString earlier = m_dir.filePath("earlier.json");
        write(earlier, "[" + entry("9.0.0") + "]");
        checker.setFeedFile(earlier);
        QSignalSpy available(&checker, &TUpdateChecker::updateAvailable);
        checker.checkForUpdates();
        // The first check must be finished here, or its late signal would be counted with the
        // second.
        QVERIFY(available.wait());

        const QString path = m_dir.filePath("feed.json");
        // The rows share one directory, so the feed of the row before has to go.
        QFile::remove(path);
        if (!feed.isEmpty())
            write(path, feed);
        checker.setFeedFile(feed.isEmpty() ? QString() : path);
        // Forgets the signal of the first check; the other two spies are created only now and
        // start empty.
        available.clear();
        QSignalSpy none(&checker, &TUpdateChecker::noUpdateAvailable);
        QSignalSpy failed(&checker, &TUpdateChecker::checkFailed);
        if (signal == "failed")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check failed:"));
        checker.checkForUpdates(manual);
        QCOMPARE(available.count() + none.count() + failed.count(), 0); // reported later
        // Runs the event loop until a signal arrives. Summing the three spies catches a check that
        // reports in two ways at once.
        QTRY_COMPARE(available.count() + none.count() + failed.count(), 1);
        QSignalSpy &reported = signal == "available" ? available : signal == "none" ? none : failed;
        QCOMPARE(reported.count(), 1);
        // The first argument of each signal repeats whether the check was asked for by the user.
        QCOMPARE(reported.first().first().toBool(), manual);

        QStringList versions;
        for (const QVariant &update : checker.updateVersions())
            versions << update.toMap().value("app_version").toString();
        if (offered == QStringList{"kept"})
            offered = QStringList{"9.0.0"};
        QCOMPARE(versions, offered);
        // After a failed check an update is still available, because the 9.0.0 found earlier is
        // kept.
        QCOMPARE(checker.isUpdateAvailable(), !offered.isEmpty());
    }

    void updateOpensOnlyHttpsPages_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.org/releases/2.1" << true;
        QTest::newRow("http") << "http://example.org/releases/2.1" << false;
        QTest::newRow("file") << "file:///usr/bin/installer" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A relative address has no scheme, so it is refused like the wrong schemes above.
        QTest::newRow("relative") << "releases/2.1" << false;
        QTest::newRow("missing") << QString() << false;
    }

    void updateOpensOnlyHttpsPages() {
        QFETCH(QString, page);
        QFETCH(bool, opened);
        TUpdateChecker checker;
        QList<QUrl> pages;
        // Stands in for the browser. Returning true reports the page as opened, which startUpdate
        // passes on as its own result.
        checker.setUrlOpener([&pages](const QUrl &url) {
            pages << url;
            return true;
        });
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not opening the update page"));
        QCOMPARE(checker.startUpdate({{"app_version", "2.1.0"}, {"release_notes_url", page}}), opened);
        // The list must match exactly: a refused page never reaches the opener, and an accepted
        // one reaches it once, unchanged.
        QCOMPARE(pages, opened ? QList<QUrl>{QUrl(page)} : QList<QUrl>());
    }

private:
    // Returns void because QVERIFY leaves the function with a bare return. The file is closed on
    // return, so the data is on disk before the checker reads it.
    static void write(const QString &path, const QByteArray &data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(data) == data.size());
    }

    // Deletes the directory and its feeds when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_TUpdateChecker)
#include "tst_tupdatechecker.moc"
