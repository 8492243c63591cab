/*
 * Checks how LinuxWorkspace finds an application and follows it once started. Lookup cases build a
 * folder of runnable and other files, write a settings file into it and compare the path found
 * with the expected one. Launch cases start a file that cannot run, then a fake application
 * steered through environment variables. Qt Test calls each _data method first and then runs the
 * method of the same name once per row.
 */
#include "linuxworkspace.h"

#include <QtTest>
#include <cstdlib>

namespace {

const std::string kBundle = "com.velmora.VelmoraLumicor";

// True only when the whole contents were written and the permissions set; the cases depend on the
// execute bit being exactly as asked.
bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
           file.setPermissions(permissions);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class tst_LinuxWorkspace : public QObject {
    Q_OBJECT
private slots:
    void findsTheApplication_data();
    void findsTheApplication();
    void failedLaunchSaysWhy();
    void watchesTheStartedApplicationUntilItEnds_data();
    void watchesTheStartedApplicationUntilItEnds();
};

void tst_LinuxWorkspace::findsTheApplication_data() {
    // In the texts, {name} stands for the file of that name in the test's folder: "app" and
    // "other" are executable, "plain" is not, "folder" is a folder.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("installed");
    // An empty text here means that no application is to be found.
    QTest::addColumn<QString>("found");
    const QString mine = QString::fromStdString(kBundle);
    QTest::newRow("setting comes first") << mine + "={other}\n"
                                         << "{app}"
                                         << "{other}";
    // Comment lines and blank lines are skipped, and the spaces around the key and the value do
    // not count.
    QTest::newRow("comments, blank lines and spaces") << "# where it lives\n\n  " + mine + " = {other}  \n"
                                                      << "{app}"
                                                      << "{other}";
    QTest::newRow("another application's setting") << "com.example.Else={other}\n"
                                                   << "{app}"
                                                   << "{app}";
    // A setting that cannot be run does not end the search: the installed path is used instead.
    QTest::newRow("setting names a file that does not run") << mine + "={plain}\n"
                                                            << "{app}"
                                                            << "{app}";
    QTest::newRow("no settings file") << QString() << "{app}"
                                      << "{app}";
    QTest::newRow("installed file does not run") << QString() << "{plain}" << QString();
    // Folders normally carry the execute bit too, so that bit alone must not make a path an
    // application.
    QTest::newRow("setting names a folder") << mine + "={folder}\n"
                                            << "{missing}" << QString();
    QTest::newRow("nothing installed") << QString() << "{missing}" << QString();
}

void tst_LinuxWorkspace::findsTheApplication() {
    QFETCH(QString, settings);
    QFETCH(QString, installed);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("app"), "#!/bin/sh\n", kExecutable));
    QVERIFY(writeFile(dir.filePath("other"), "#!/bin/sh\n", kExecutable));
    QVERIFY(writeFile(dir.filePath("plain"), "#!/bin/sh\n", kPlain));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const auto resolve = [&](QString text) {
        // "missing" gets a path like the others, but no file is made there, so it stands for an
        // application that is not installed.
        for (const char *name : {"app", "other", "plain", "folder", "missing"})
            text.replace(QString("{%1}").arg(name), dir.filePath(name));
        return text;
    };
    const QString settingsFile = dir.filePath("ashgrove.conf");
    // Tests for null, not for empty: the rows with a null text leave the settings file out
    // altogether.
    if (!settings.isNull())
        QVERIFY(writeFile(settingsFile, resolve(settings).toUtf8(), kPlain));

    const LinuxWorkspace workspace(settingsFile.toStdString(), {{kBundle, resolve(installed).toStdString()}});
    const auto application = workspace.urlForApplication(kBundle);
    // Finding nothing gives a null QString, which compares equal to the empty text expected in
    // those rows.
    QCOMPARE(application ? QString::fromStdString(*application) : QString(), resolve(found));
}

void tst_LinuxWorkspace::failedLaunchSaysWhy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath("plain");
    QVERIFY(writeFile(plain, "#!/bin/sh\n", kPlain));
    LinuxWorkspace workspace({}, {});
    const Workspace::Launch launch = workspace.openFiles({"/p/a.jpg"}, plain.toStdString(), {}, {});
    QVERIFY(!launch.application);
    // The file exists but lacks the execute bit, so the system refuses to run it. The failure has
    // to name the path first and then the system's reason.
    QCOMPARE(QString::fromStdString(launch.failure), plain + ": Permission denied");
}

void tst_LinuxWorkspace::watchesTheStartedApplicationUntilItEnds_data() {
    QTest::addColumn<QByteArray>("exitStatus");
    QTest::addColumn<int>("termination");
    QTest::newRow("ends well") << QByteArray("0") << int(RunningApplication::Termination::Normal);
    QTest::newRow("ends with a failure") << QByteArray("3") << int(RunningApplication::Termination::Abnormal);
}

void tst_LinuxWorkspace::watchesTheStartedApplicationUntilItEnds() {
    QFETCH(QByteArray, exitStatus);
    QFETCH(int, termination);
    // The started program gets its exit status through the environment it inherits from this
    // process. The last argument, 1, replaces the value left by the previous row.
    QVERIFY(::setenv("FAKEAPP_EXIT", exitStatus.constData(), 1) == 0);
    // With no files to rewrite, the fake application does nothing but linger. These 300 ms keep it
    // alive for the check below that it has not ended yet.
    QVERIFY(::setenv("FAKEAPP_LINGER_MS", "300", 1) == 0);
    LinuxWorkspace workspace({}, {});
    const Workspace::Launch launch = workspace.openFiles({}, ASHGROVE_FAKEAPP, {}, {});
    QVERIFY2(launch.application, launch.failure.c_str());
    QVERIFY(!launch.application->isTerminated());
    // The end is noticed some time after the launch, so this checks repeatedly and gives up after
    // 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(launch.application->isTerminated(), 10000);
    QCOMPARE(int(launch.application->termination()), termination);
}

QTEST_GUILESS_MAIN(tst_LinuxWorkspace)
#include "tst_linuxworkspace.moc"
