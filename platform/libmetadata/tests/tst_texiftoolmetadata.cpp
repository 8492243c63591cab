/*
 * Checks how TExifToolMetadata turns a map of ExifTool values, keyed "Group:Tag", into typed
 * answers. A slot ending in _data fills a table of small hand-made maps with their expected
 * results, and Qt Test runs the slot of the same name once per row, where QFETCH reads the columns
 * by name. The rows walk the fallback order of the accessors: standard tag, then maker note or
 * computed tag, then the value that stands for unknown. No image file is read and the tests share
 * no state, so a row can be added without touching the others.
 */
#include "texiftoolmetadata.h"

#include <QtTest>

class tst_TExifToolMetadata : public QObject {
    Q_OBJECT
private slots:
    void orientation_data();
    void orientation();
    void iso_data();
    void iso();
    void colorSpace_data();
    void colorSpace();
    void crop_data();
    void crop();
    void names_data();
    void names();
    void lensModel_data();
    void lensModel();
    void numbers();
    void toIntList_data();
    void toIntList();
    void copiesTheMap();
};

void tst_TExifToolMetadata::orientation_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("expected");
    QTest::newRow("EXIF 6") << QVariantMap{{"EXIF:Orientation", 6.0}} << 6;
    // Text is parsed as a number, so "8" answers like 8.0.
    QTest::newRow("EXIF 8 as text") << QVariantMap{{"EXIF:Orientation", "8"}} << 8;
    QTest::newRow("EXIF 9 out of range") << QVariantMap{{"EXIF:Orientation", 9.0}} << 1;
    // A stored 0 is not a missing tag: its text "0" is not blank, so the lookup stops at EXIF and
    // the range check turns it into 1.
    QTest::newRow("EXIF 0 out of range") << QVariantMap{{"EXIF:Orientation", 0.0}} << 1;
    QTest::newRow("none") << QVariantMap{} << 1;
    // Without an EXIF tag the rotation in degrees is translated to an EXIF code: 90 to 6, 180 to
    // 3, 270 to 8.
    QTest::newRow("CRW rotation 90") << QVariantMap{{"MakerNotes:Rotation", 90.0}} << 6;
    QTest::newRow("CRW rotation 180") << QVariantMap{{"MakerNotes:Rotation", 180.0}} << 3;
    QTest::newRow("CRW rotation 270") << QVariantMap{{"MakerNotes:Rotation", 270.0}} << 8;
    // Orientation 1 is a real answer. If it were taken for "unknown", the rotation of 90 would
    // make this 6.
    QTest::newRow("EXIF wins over rotation")
        << QVariantMap{{"EXIF:Orientation", 1.0}, {"MakerNotes:Rotation", 90.0}} << 1;
}

void tst_TExifToolMetadata::orientation() {
    QFETCH(QVariantMap, map);
    QFETCH(int, expected);
    QCOMPARE(TExifToolMetadata(map).orientation(), expected);
}

void tst_TExifToolMetadata::iso_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("expected");
    // The recorded speed is positive, so the search ends before the computed 308.44 is read.
    QTest::newRow("EXIF") << QVariantMap{{"EXIF:ISO", 320.0}, {"Composite:ISO", 308.44}} << 320;
    // A number is rounded, not cut: 49.6 gives 50, where a plain conversion to int would give 49.
    QTest::newRow("computed, rounded") << QVariantMap{{"Composite:ISO", 49.6}} << 50;
    // The pair is text, so it is split into 0 and 200 and the larger entry is the speed.
    QTest::newRow("Nikon maker-note pair") << QVariantMap{{"MakerNotes:ISO", "0 200"}} << 200;
    QTest::newRow("pair with the unused entry last") << QVariantMap{{"EXIF:ISO", "100 0"}} << 100;
    // A speed of 0 must not end the search: EXIF gives 0, Composite:ISO is absent, and the
    // maker-note pair then gives 400, the larger of 0 and 400.
    QTest::newRow("zero falls through") << QVariantMap{{"EXIF:ISO", 0.0}, {"MakerNotes:ISO", "0 400"}} << 400;
    QTest::newRow("zero pair") << QVariantMap{{"MakerNotes:ISO", "0 0"}} << 0;
    QTest::newRow("none") << QVariantMap{} << 0;
}

void tst_TExifToolMetadata::iso() {
    QFETCH(QVariantMap, map);
    QFETCH(int, expected);
    QCOMPARE(TExifToolMetadata(map).iso(), expected);
}

void tst_TExifToolMetadata::colorSpace_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QColorSpace>("expected");
    // Qt writes these profiles itself, so the test needs no ICC file and the result can be
    // compared with the named colour space.
    const QByteArray adobeIcc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray p3Icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // EXIF says sRGB in this row, so the expected Adobe RGB can come only from the embedded
    // profile.
    QTest::newRow("embedded Adobe RGB")
        << QVariantMap{{"ICC_Profile:ICC_Profile", adobeIcc}, {"EXIF:ColorSpace", 1.0}}
        << QColorSpace(QColorSpace::AdobeRgb);
    QTest::newRow("embedded Display P3")
        << QVariantMap{{"ICC_Profile:ICC_Profile", p3Icc}} << QColorSpace(QColorSpace::DisplayP3);
    // Bytes that Qt cannot parse give an invalid colour space, which sends the lookup on to the
    // EXIF code instead of ending it.
    QTest::newRow("unreadable ICC, EXIF sRGB")
        << QVariantMap{{"ICC_Profile:ICC_Profile", QByteArray("not a profile")}, {"EXIF:ColorSpace", 1.0}}
        << QColorSpace(QColorSpace::SRgb);
    QTest::newRow("EXIF 2") << QVariantMap{{"EXIF:ColorSpace", 2.0}} << QColorSpace(QColorSpace::AdobeRgb);
    // Code 65535 names no colour space by itself; the interoperability index beside it decides.
    QTest::newRow("uncalibrated R03")
        << QVariantMap{{"EXIF:ColorSpace", 65535.0}, {"EXIF:InteropIndex", "R03"}}
        << QColorSpace(QColorSpace::AdobeRgb);
    QTest::newRow("uncalibrated R98")
        << QVariantMap{{"EXIF:ColorSpace", 65535.0}, {"EXIF:InteropIndex", "R98"}}
        << QColorSpace(QColorSpace::SRgb);
    // With neither a usable code nor an index the answer stays invalid rather than defaulting to
    // sRGB.
    QTest::newRow("uncalibrated alone") << QVariantMap{{"EXIF:ColorSpace", 65535.0}} << QColorSpace();
    QTest::newRow("nothing") << QVariantMap{} << QColorSpace();
}

void tst_TExifToolMetadata::colorSpace() {
    QFETCH(QVariantMap, map);
    QFETCH(QColorSpace, expected);
    const QColorSpace actual = TExifToolMetadata(map).colorSpace();
    // Validity is compared first because an invalid expectation ends the check here; equality is
    // asked only of a valid colour space, and a mismatch prints the description of what was found.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid())
        QVERIFY2(actual == expected, qPrintable(actual.description()));
}

void tst_TExifToolMetadata::crop_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QSize>("size");
    const QVariantMap dng{{"EXIF:DefaultCropOrigin", "8 6"}, {"EXIF:DefaultCropSize", "1200 800"}};
    QTest::newRow("DNG upright") << dng << QPoint(8, 6) << QSize(1200, 800);
    // Streaming a map into a row copies it, so the later inserts into this map do not change rows
    // already added.
    QVariantMap turned = dng;
    turned.insert("EXIF:Orientation", 6.0);
    // Orientation 6 swaps the sides, 1200 x 800 to 800 x 1200. The origin is given in the stored
    // frame and no longer fits the turned image, hence (-1, -1).
    QTest::newRow("DNG turned: centred, transposed") << turned << QPoint(-1, -1) << QSize(800, 1200);
    turned.insert("EXIF:Orientation", 3.0);
    // The insert above replaced 6 by 3. A half turn keeps width and height in place, but the
    // origin is still dropped.
    QTest::newRow("DNG upside down: centred") << turned << QPoint(-1, -1) << QSize(1200, 800);
    // Fractions are cut, not rounded: 8.5 becomes 8 and 1200.5 becomes 1200. No orientation tag
    // counts as upright, so the origin is kept.
    QTest::newRow("fractional DNG crop")
        << QVariantMap{{"EXIF:DefaultCropOrigin", "8.5 6.5"}, {"EXIF:DefaultCropSize", "1200.5 800"}}
        << QPoint(8, 6) << QSize(1200, 800);
    // A missing tag gives an empty number list, and fewer than two numbers means no crop.
    QTest::newRow("no crop") << QVariantMap{{"EXIF:Orientation", 1.0}} << QPoint(-1, -1) << QSize(0, 0);
}

void tst_TExifToolMetadata::crop() {
    QFETCH(QVariantMap, map);
    QFETCH(QPoint, origin);
    QFETCH(QSize, size);
    const TExifToolMetadata metadata(map);
    QCOMPARE(metadata.cropOrigin(), origin);
    QCOMPARE(metadata.cropSize(), size);
}

void tst_TExifToolMetadata::names_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("cameraName");
    QTest::newRow("Nikon NEF") << QVariantMap{{"EXIF:Make", "NIKON CORPORATION"}, {"EXIF:Model", "NIKON D1"}}
                               << "NIKON CORPORATION"
                               << "NIKON D1"
                               << "Nikon D1";
    // The EXIF keys are absent here, so make, model and the camera name built from them all come
    // from the maker notes.
    QTest::newRow("Canon CRW maker notes")
        << QVariantMap{{"MakerNotes:Make", "Canon"}, {"MakerNotes:Model", "Canon PowerShot G2"}} << "Canon"
        << "Canon PowerShot G2"
        << "Canon PowerShot G2";
    // Blanks that pad the tags must go before the camera name is built, since it is made from the
    // trimmed make and model.
    QTest::newRow("trailing blanks") << QVariantMap{{"EXIF:Make", "OLYMPUS IMAGING CORP.  "},
                                                    {"EXIF:Model", "E-M5MarkII "}}
                                     << "OLYMPUS IMAGING CORP."
                                     << "E-M5MarkII"
                                     << "Olympus E-M5MarkII";
    QTest::newRow("nothing") << QVariantMap{} << ""
                             << ""
                             << "";
}

void tst_TExifToolMetadata::names() {
    QFETCH(QVariantMap, map);
    QFETCH(QString, make);
    QFETCH(QString, model);
    QFETCH(QString, cameraName);
    const TExifToolMetadata metadata(map);
    QCOMPARE(metadata.make(), make);
    QCOMPARE(metadata.model(), model);
    QCOMPARE(metadata.cameraName(), cameraName);
}

void tst_TExifToolMetadata::lensModel_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("expected");
    // A recorded name wins over a description made from the range.
    QTest::newRow("EXIF name") << QVariantMap{{"EXIF:LensModel", "EF24-105mm f/4L IS USM"},
                                              {"MakerNotes:Lens", "24 105 4 4"}}
                               << "EF24-105mm f/4L IS USM";
    // Equal ends are printed once, so 20 to 20 reads "20mm" and 2.8 to 2.8 reads "f/2.8".
    QTest::newRow("prime from range") << QVariantMap{{"MakerNotes:Lens", "20 20 2.8 2.8"}} << "20mm f/2.8";
    QTest::newRow("zoom from range") << QVariantMap{{"MakerNotes:Lens", "18 70 3.5 4.5"}}
                                     << "18-70mm f/3.5-4.5";
    // A range holding a 0 describes no lens, so the result is empty instead of "0mm f/0".
    QTest::newRow("unknown range") << QVariantMap{{"MakerNotes:Lens", "0 0 0 0"}} << "";
    // The computed lens ID is a bare number and is not among the tags consulted, so 237 must not
    // show up as a lens name.
    QTest::newRow("computed code only") << QVariantMap{{"Composite:LensID", 237.0}} << "";
}

void tst_TExifToolMetadata::lensModel() {
    QFETCH(QVariantMap, map);
    QFETCH(QString, expected);
    QCOMPARE(TExifToolMetadata(map).lensModel(), expected);
}

// Each map here feeds several accessors at once, so the cases are written out instead of being
// rows of a table.
void tst_TExifToolMetadata::numbers() {
    const TExifToolMetadata canon(QVariantMap{{"EXIF:FNumber", 5.6},
                                              {"EXIF:FocalLength", 135.0},
                                              {"EXIF:LensMake", "Canon"},
                                              {"EXIF:UniqueCameraModel", "Canon EOS 6D"}});
    QCOMPARE(canon.aperture(), 5.6f);
    QCOMPARE(canon.focalLength(), 135.0f);
    QCOMPARE(canon.lensMake(), QString("Canon"));
    QCOMPARE(canon.uniqueCameraModel(), QString("Canon EOS 6D"));
    // These values exist only under MakerNotes, which shows that the search goes past the missing
    // EXIF tags.
    const TExifToolMetadata crw(QVariantMap{{"MakerNotes:FNumber", 3.9}, {"MakerNotes:FocalLength", 7.0}});
    QCOMPARE(crw.aperture(), 3.9f);
    QCOMPARE(crw.focalLength(), 7.0f);
    // A manual lens records f-number 0: the next source answers.
    const TExifToolMetadata manual(QVariantMap{{"EXIF:FNumber", 0.0}, {"EXIF:ApertureValue", 2.0}});
    QCOMPARE(manual.aperture(), 2.0f);
    // A default-constructed object holds an empty map; its accessors answer "unknown" and need no
    // check beforehand.
    const TExifToolMetadata empty;
    QCOMPARE(empty.aperture(), 0.0f);
    QCOMPARE(empty.uniqueCameraModel(), QString());
}

void tst_TExifToolMetadata::toIntList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("Fuji black level") << "1024 1024 1024 1024" << QList<int>{1024, 1024, 1024, 1024};
    // 1.9 is cut to 1, "x" is skipped without leaving a gap, and the sign of -3 survives.
    QTest::newRow("fractions cut, words skipped") << "1.9 x -3" << QList<int>{1, -3};
    // A run of separators counts as one, so the comma and blank before 3 add no empty entry.
    QTest::newRow("commas") << "1,2, 3" << QList<int>{1, 2, 3};
    QTest::newRow("empty") << "" << QList<int>{};
}

void tst_TExifToolMetadata::toIntList() {
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    QCOMPARE(TMetadata::toIntList(text), expected);
}

void tst_TExifToolMetadata::copiesTheMap() {
    const TExifToolMetadata original(
        QVariantMap{{"RAF:BlackLevel", "512 512 512 512"}, {"EXIF:Orientation", 8.0}});
    // Going through the base reference selects the constructor that takes a TMetadata; passing the
    // original itself would select the implicit copy constructor.
    const TMetadata &base = original;
    const TExifToolMetadata copy(base);
    // No typed accessor reads the RAF tags, so hasKey and getKey show that the whole map was
    // carried over.
    QVERIFY(copy.hasKey("RAF:BlackLevel"));
    QVERIFY(!copy.hasKey("RAF:WhiteLevel"));
    QCOMPARE(copy.getKey("RAF:BlackLevel").toString(), QString("512 512 512 512"));
    // An absent key yields an invalid QVariant, which tells it apart from a stored value.
    QVERIFY(!copy.getKey("RAF:WhiteLevel").isValid());
    QCOMPARE(copy.orientation(), 8);
    QCOMPARE(copy.metadata(), original.metadata());
}

QTEST_GUILESS_MAIN(tst_TExifToolMetadata)
#include "tst_texiftoolmetadata.moc"
