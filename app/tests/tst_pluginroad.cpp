#include "exiftoolreference.h"
#include "hostsettingsstore.h"
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

/// The real program started by a silent host editor: it reads the handed-over images, runs
/// Autopilot, exports at once, puts each result in place of its image, keeps the settings for
/// the host and ends with success.
class tst_PluginRoad : public QObject {
    Q_OBJECT
private slots:
    void silentHostGetsTheResultsInPlace_data();
    void silentHostGetsTheResultsInPlace();
};

void tst_PluginRoad::silentHostGetsTheResultsInPlace_data() {
    // Per image: its fixture and "tag=value" of metadata that must stay with it.
    QTest::addColumn<QStringList>("fixtures");
    QTest::addColumn<QStringList>("keptTags");
    QTest::newRow("one TIFF") << QStringList{"images/Sony_FD92_DSC03925_camera.tif"}
                              << QStringList{"EXIF:Model=FDMAVICA"};
    // Each further image runs Autopilot during the export: the export must go on, not over.
    QTest::newRow("three JPEGs") << QStringList{"images/Nikon_D300_lens_data_progressive.jpg",
                                                "images/Nikon_P6000_DSCN0010_gps.jpg",
                                                "images/sharp_concert_grey_gamma22.jpg"}
                                 << QStringList{"EXIF:Model=NIKON D300", "EXIF:Model=COOLPIX P6000",
                                                "ICC_Profile:ProfileDescription=Gray Gamma 2.2"};
}

void tst_PluginRoad::silentHostGetsTheResultsInPlace() {
    QFETCH(QStringList, fixtures);
    QFETCH(QStringList, keptTags);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList images;
    for (const QString &fixture : fixtures) {
        images << TestFixtures::copy(fixture, dir.path());
        QVERIFY(!images.last().isEmpty());
    }

    const Run run =
        runProgram(QStringList{QStringLiteral("--editor=Test"), QStringLiteral("--silent")} + images);
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.err.right(4000)));
    QCOMPARE(run.status, 0);

    // Replaced in one step: nothing else is left beside them.
    QStringList names;
    for (const QString &image : images)
        names << QFileInfo(image).fileName();
    names.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString &image = images[i];
        // Saved once: an export started over would enhance its own results again.
        QVERIFY2(run.err.count("Successfully saved image " + image) == 1, qPrintable(run.err.right(4000)));
        QVERIFY(readable(image));
        QVERIFY2(!samePixels(TestFixtures::path(fixtures[i]), image), "the result is the processed image");
        const QString tag = keptTags[i].section('=', 0, 0);
        QCOMPARE(ExifToolReference::metadata(image).value(tag).toString(), keptTags[i].section('=', 1));

        const QVariantMap record = HostSettingsStore(hostSettingsDirectory()).load(image);
        QCOMPARE(record.value("version").toInt(), 1);
        QVERIFY(record.contains("Enhance"));
    }
}

QTEST_GUILESS_MAIN(tst_PluginRoad)
#include "tst_pluginroad.moc"
