/*
 * Checks the camera profiles compiled into the application's resources from both sides: each file
 * loads and has a colour matrix, and each listed camera's make and model lead to a file that
 * exists. The path goes from make and model through CameraName to a resource name, which
 * CameraProfile then loads. Resources reached by the camera rows are collected in a member, and
 * the last row uses that set to prove that no profile is left without a camera. The fixture rows
 * need the exiftool program, and a final check imports the QML module from the resources.
 */
#include "cameraname.h"
#include "cameraprofile.h"
#include "testfixtures.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {
// The trailing slash matters, as file names are appended directly.
const QString kPrefix = QStringLiteral(":/profiles/");

// Has to match the resource file names character for character, since nothing after it normalises
// case or spacing.
QString resourceFor(const QString &make, const QString &model) {
    return kPrefix + CameraName::fromMakeModel(make, model) + QStringLiteral(".gz");
}
} // namespace

class tst_EmbeddedProfiles : public QObject {
    Q_OBJECT
private slots:
    void everyProfileLoads();
    void cameraFindsItsProfile_data();
    void cameraFindsItsProfile();
    void fixtureMetadataFindsProfile_data();
    void fixtureMetadataFindsProfile();
    void lookupIsExact_data();
    void lookupIsExact();
    void qmlModule();

private:
    // Qt Test runs the rows of a slot in order on one object, so this set survives from row to
    // row.
    QSet<QString> m_reached;
};

void tst_EmbeddedProfiles::everyProfileLoads() {
    const QStringList names = QDir(kPrefix).entryList(QDir::Files);
    // The lower bound keeps the loop from passing on an empty listing, for example when the
    // resources were not linked in.
    QVERIFY2(names.size() >= 100, qPrintable(QString::number(names.size())));
    for (const QString &name : names) {
        // An asterisk is barred from file names, so a model such as "*istDL" cannot appear under
        // its literal spelling.
        QVERIFY2(name.endsWith(".gz") && !name.contains('*'), qPrintable(name));
        CameraProfile profile;
        QVERIFY2(profile.load(kPrefix + name), qPrintable(name));
        QVERIFY2(profile.hasColorMatrix1(), qPrintable(name));
        // A colour matrix maps three XYZ components to the camera's channels, so its element count
        // is a multiple of 3: 9 for three channels, 12 for four.
        QVERIFY2(profile.colorMatrix1().size() % 3 == 0, qPrintable(name));
    }
}

void tst_EmbeddedProfiles::cameraFindsItsProfile_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    // EXIF Make and Model as these cameras write them, one row per profile of the set.
    struct Camera {
        const char *make;
        QStringList models;
    };
    // One brand can appear under several makes, and some models repeat the brand while others
    // don't: "OLYMPUS IMAGING CORP." with "E-M5", "RICOH IMAGING COMPANY, LTD." with "PENTAX K-1".
    // The name mapping has to cope with both. The samsung row must stay last, because the test
    // recognises the end of the table by its tag.
    const Camera cameras[] = {
        {"Canon", {"Canon EOS 100D",        "Canon EOS 1300D",
                   "Canon EOS 20D",         "Canon EOS 400D DIGITAL",
                   "Canon EOS 40D",         "Canon EOS 450D",
                   "Canon EOS 50D",         "Canon EOS 550D",
                   "Canon EOS 5D Mark II",  "Canon EOS 5D Mark III",
                   "Canon EOS 5D Mark IV",  "Canon EOS 5D",
                   "Canon EOS 600D",        "Canon EOS 60D",
                   "Canon EOS 650D",        "Canon EOS 6D Mark II",
                   "Canon EOS 6D",          "Canon EOS 7D Mark II",
                   "Canon EOS 7D",          "Canon EOS 90D",
                   "Canon EOS D60",         "Canon EOS M6 Mark II",
                   "Canon EOS R",           "Canon EOS R5",
                   "Canon EOS R6",          "Canon EOS RP",
                   "Canon EOS-1D Mark III", "Canon EOS-1D X Mark III",
                   "Canon EOS-1Ds Mark II", "Canon PowerShot G1 X Mark II",
                   "Canon PowerShot G10",   "Canon PowerShot G12",
                   "Canon PowerShot G7 X",  "Canon PowerShot S110",
                   "Canon PowerShot S120"}},
        {"FUJIFILM",
         {"FinePix F600EXR", "GFX 50R", "X-A5", "X-H1", "X-Pro2", "X-Pro3", "X-S1", "X-T1", "X-T10", "X-T2",
          "X-T20", "X-T3", "X-T30", "X-T4", "X100S", "X100T", "FinePix S9500", "X-E1", "X-E2"}},
        {"LGE", {"LG-H815"}},
        {"Leaf", {"Aptus 75"}},
        {"KONICA MINOLTA", {"DYNAX 7D"}},
        {"NIKON CORPORATION",
         {"COOLPIX P7800", "NIKON D300",  "NIKON D50",   "NIKON D500",  "NIKON D5000", "NIKON D5300",
          "NIKON D5600",   "NIKON D600",  "NIKON D610",  "NIKON D700",  "NIKON D70s",  "NIKON D7100",
          "NIKON D7200",   "NIKON D750",  "NIKON D7500", "NIKON D80",   "NIKON D800",  "NIKON D800E",
          "NIKON D810",    "NIKON D850",  "NIKON Z 50",  "NIKON Z 6",   "NIKON Z 7",   "NIKON D200",
          "NIKON D3000",   "NIKON D3100", "NIKON D3S",   "NIKON D5100", "NIKON D7000"}},
        {"OLYMPUS IMAGING CORP.", {"E-510", "E-520", "E-M5", "E-P2", "XZ-1"}},
        {"OLYMPUS CORPORATION", {"E-M10", "E-M1MarkII", "E-M5MarkII"}},
        {"OLYMPUS OPTICAL CO.,LTD", {"E-1"}},
        {"PENTAX", {"PENTAX K-5 II", "PENTAX K-5"}},
        {"PENTAX Corporation", {"PENTAX K10D", "PENTAX K-r", "PENTAX K200D"}},
        {"RICOH IMAGING COMPANY, LTD.", {"PENTAX K-50", "PENTAX K-1", "PENTAX K-3", "RICOH GR III"}},
        {"Panasonic",
         {"DC-G9", "DC-GX9", "DC-S1", "DC-S5", "DC-TZ91", "DMC-FZ1000", "DMC-FZ150", "DMC-FZ35", "DMC-FZ38",
          "DMC-G1", "DMC-G3", "DMC-G5", "DMC-GH1", "DMC-GH2", "DMC-GX7", "DMC-GX85"}},
        {"SONY",
         {"DSLR-A580", "ILCE-6000", "ILCE-6300", "ILCE-6400", "ILCE-6500", "ILCE-6600", "ILCE-7M2",
          "ILCE-7M3", "ILCE-7M4", "ILCE-7RM3", "ILCE-7RM4", "ILCE-9", "SLT-A99V", "DSLR-A700", "DSLR-A900",
          "NEX-5N", "SLT-A55V"}},
        {"YI TECHNOLOGY", {"M1"}},
        {"samsung", {"SM-G930V"}},
    };
    // The row tag is make, space, model, so the last one reads "samsung SM-G930V". Changing this
    // format means changing the comparison in the test as well.
    for (const Camera &c : cameras) {
        for (const QString &model : c.models)
            QTest::newRow(qPrintable(QString::fromLatin1(c.make) + " " + model)) << QString(c.make) << model;
    }
}

void tst_EmbeddedProfiles::cameraFindsItsProfile() {
    QFETCH(QString, make);
    QFETCH(QString, model);
    const QString resource = resourceFor(make, model);
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    CameraProfile profile;
    QVERIFY(profile.load(resource));
    QVERIFY(profile.hasColorMatrix1());
    // Reached only when all checks above passed, so a camera that fails also leaves its profile
    // unmarked for the final check. That check needs the earlier rows to have run in the same
    // process; the last row alone marks a single profile.
    m_reached.insert(resource);
    // After the last row: every profile of the set is some camera's.
    if (QTest::currentDataTag() == QLatin1String("samsung SM-G930V")) {
        for (const QString &name : QDir(kPrefix).entryList(QDir::Files))
            QVERIFY2(m_reached.contains(kPrefix + name), qPrintable(name + " is no listed camera's"));
    }
}

void tst_EmbeddedProfiles::fixtureMetadataFindsProfile_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("Canon EOS 6D raw") << "raw/canon_eos_6d_lossy_linear.dng";
    QTest::newRow("Canon EOS 5D Mark III") << "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg";
    QTest::newRow("Nikon D300") << "images/Nikon_D300_lens_data_progressive.jpg";
    QTest::newRow("Fujifilm X-T2") << "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff";
}

void tst_EmbeddedProfiles::fixtureMetadataFindsProfile() {
    QFETCH(QString, fixture);
    const QString path = TestFixtures::path(fixture);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // The camera's own Make and Model, as the reference tool reads them.
    QProcess exiftool;
    // With -s3 exiftool prints bare values, one per line, in the order requested: make first, then
    // model. The arguments go as a list without a shell, so spaces in the path need no quoting.
    exiftool.start("exiftool", {"-s3", "-Make", "-Model", path});
    // Also returns false when the program could not be started, so a machine without exiftool
    // fails here.
    QVERIFY(exiftool.waitForFinished(30000));
    QCOMPARE(exiftool.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // A tag absent from the image prints no line, so this guards the two at() calls below.
    QCOMPARE(lines.size(), 2);
    const QString resource = resourceFor(lines.at(0).trimmed(), lines.at(1).trimmed());
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    CameraProfile profile;
    QVERIFY(profile.load(resource));
    QVERIFY(profile.hasColorMatrix1());
}

void tst_EmbeddedProfiles::lookupIsExact_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "Olympus E-M5" << true;
    // Resource paths are case-sensitive on every platform, so "OLYMPUS" does not find the file
    // named "Olympus".
    QTest::newRow("capitals") << "OLYMPUS E-M5" << false;
    QTest::newRow("star") << "Pentax *istDL" << false;
}

void tst_EmbeddedProfiles::lookupIsExact() {
    QFETCH(QString, name);
    QFETCH(bool, found);
    CameraProfile profile;
    const QString resource = kPrefix + name + ".gz";
    if (!found) {
        // A missing file logs twice, once when it cannot be opened and once when the profile gives
        // up on the reader. Both must be announced before load runs.
        QTest::ignoreMessage(QtWarningMsg,
                             QString("Could not open DCP file for reading: \"%1\"").arg(resource).toUtf8());
        QTest::ignoreMessage(QtWarningMsg, "Could not load DCP reader");
    }
    QCOMPARE(profile.load(resource), found);
    QCOMPARE(profile.isLoaded(), found);
}

void tst_EmbeddedProfiles::qmlModule() {
    QQmlEngine engine;
    // Lets the engine look for modules in the compiled-in resources, where the TCameraProfile
    // import is expected to resolve.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QML\nimport TCameraProfile 1.0\nQtObject {}", QUrl());
    // create() returns null if an import or the type fails to resolve, and otherwise hands
    // ownership to the caller. Declared after the engine, the object is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
}

QTEST_GUILESS_MAIN(tst_EmbeddedProfiles)
#include "tst_embeddedprofiles.moc"
