#include "exiftoolreference.h"
#include "hostsettingsstore.h"
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr auto kFixture = "images/Sony_FD92_DSC03925_camera.tif";

// oiiotool's comparison of two images: true when it reads both and finds their pixels equal.
bool samePixels(const QString &a, const QString &b) {
    QProcess diff;
    diff.start(QStringLiteral("oiiotool"), {a, b, QStringLiteral("--diff")});
    if (!diff.waitForFinished(30000))
        return false;
    return diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0 &&
           QString::fromUtf8(diff.readAllStandardOutput()).contains(QLatin1String("PASS"));
}

bool readable(const QString &path) {
    QProcess info;
    info.start(QStringLiteral("oiiotool"), {QStringLiteral("--info"), path});
    return info.waitForFinished(30000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

QString hostSettingsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Velmora/Velmora Lumicor Alpha/host-settings";
}

} // namespace

/// The real program started by a silent host editor: it reads the handed-over image, runs
/// Autopilot, exports at once, puts the result in place of the image, keeps the settings for
/// the host and ends with success.
class tst_PluginRoad : public QObject {
    Q_OBJECT
private slots:
    void silentHostGetsTheResultInPlace();
};

void tst_PluginRoad::silentHostGetsTheResultInPlace() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = TestFixtures::copy(kFixture, dir.path(), QStringLiteral("handed.tif"));
    QVERIFY(!image.isEmpty());

    const Run run = runProgram({QStringLiteral("--editor=Test"), QStringLiteral("--silent"), image});
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.err.right(4000)));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("Successfully saved image " + image), qPrintable(run.err.right(4000)));

    // Replaced in one step: nothing else is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("handed.tif")});
    QVERIFY(readable(image));
    QVERIFY2(!samePixels(TestFixtures::path(kFixture), image), "the result is the processed image");
    const QVariantMap metadata = ExifToolReference::metadata(image);
    QCOMPARE(metadata.value("EXIF:Model").toString(), QStringLiteral("FDMAVICA"));
    QCOMPARE(metadata.value("EXIF:Make").toString(), QStringLiteral("SONY"));

    const QVariantMap record = HostSettingsStore(hostSettingsDirectory()).load(image);
    QCOMPARE(record.value("version").toInt(), 1);
    QVERIFY(record.contains("Enhance"));
}

QTEST_GUILESS_MAIN(tst_PluginRoad)
#include "tst_pluginroad.moc"
