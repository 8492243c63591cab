/*
 * Runs CameraName::fromMakeModel over a table of Make and Model texts and compares each result
 * with the expected name, letter case included. The first group of rows fills in the make, as
 * photos do; the second leaves it empty, so the maker has to be found in the leading words of the
 * model. Where both groups hold the same camera, such as the K-1, they must end in the same name,
 * or a photo would miss its profile.
 */
#include "cameraname.h"

#include <QtTest>

class tst_CameraName : public QObject {
    Q_OBJECT
private slots:
    void fromMakeModel_data();
    void fromMakeModel();
};

void tst_CameraName::fromMakeModel_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("name");
    // As cameras write their EXIF Make and Model.
    QTest::newRow("nikon corporation") << "NIKON CORPORATION"
                                       << "NIKON D1"
                                       << "Nikon D1";
    // Only the maker is respelled; COOLPIX keeps its capitals.
    QTest::newRow("nikon coolpix") << "NIKON"
                                   << "COOLPIX P6000"
                                   << "Nikon COOLPIX P6000";
    QTest::newRow("canon repeats make") << "Canon"
                                        << "Canon EOS 6D"
                                        << "Canon EOS 6D";
    // The model's leading "Kodak" is taken off before the maker is put in front, so it isn't
    // doubled. "Digital" stays because it is not the last word.
    QTest::newRow("kodak company") << "Eastman Kodak Company"
                                   << "Kodak DC120 ZOOM Digital Camera"
                                   << "Kodak DC120 ZOOM Digital Camera";
    // The make alone gives Ricoh, but a maker word leading the model overrides it.
    QTest::newRow("ricoh sells pentax") << "RICOH IMAGING COMPANY, LTD."
                                        << "PENTAX K-1"
                                        << "Pentax K-1";
    QTest::newRow("ricoh own") << "RICOH IMAGING COMPANY, LTD."
                               << "GR III"
                               << "Ricoh GR III";
    QTest::newRow("olympus") << "OLYMPUS IMAGING CORP."
                             << "E-M5"
                             << "Olympus E-M5";
    QTest::newRow("fujifilm") << "FUJIFILM"
                              << "X-T2"
                              << "Fujifilm X-T2";
    // The "lg" entry is refused for "LGE" because a letter follows it, so "lge" applies. The model
    // is a single word, and the loop that strips maker words leaves the last word in place.
    QTest::newRow("lg electronics") << "LGE"
                                    << "LG-H815"
                                    << "LG Mobile LG-H815";
    QTest::newRow("yi technology") << "YI TECHNOLOGY"
                                   << "M1"
                                   << "YI M1";
    QTest::newRow("konica minolta") << "KONICA MINOLTA"
                                    << "DYNAX 7D"
                                    << "Minolta DYNAX 7D";
    QTest::newRow("canon digital suffix") << "Canon"
                                          << "Canon EOS 400D DIGITAL"
                                          << "Canon EOS 400D";
    QTest::newRow("extra blanks") << " SONY "
                                  << "  ILCE-7M3 "
                                  << "Sony ILCE-7M3";
    QTest::newRow("unknown maker") << "ACME OPTICS"
                                   << "Z1"
                                   << "Acme Z1";
    // A known make is not enough: without a model the name is empty.
    QTest::newRow("no model") << "Canon"
                              << ""
                              << "";
    // As the profile set names its cameras (one text, no separate make).
    QTest::newRow("profile nikon") << ""
                                   << "NIKON D300"
                                   << "Nikon D300";
    QTest::newRow("profile mixed case") << ""
                                        << "Nikon D300"
                                        << "Nikon D300";
    // RICOH sets the maker, PENTAX then replaces it, and K-1 is left as the model.
    QTest::newRow("profile ricoh pentax") << ""
                                          << "RICOH PENTAX K-1"
                                          << "Pentax K-1";
    QTest::newRow("profile fujifilm") << ""
                                      << "FUJIFILM X-T3"
                                      << "Fujifilm X-T3";
    // The two-word maker is matched before the word-by-word loop, which would not recognise "YI"
    // alone.
    QTest::newRow("profile yi technology") << ""
                                           << "YI TECHNOLOGY M1"
                                           << "YI M1";
    QTest::newRow("profile minolta") << ""
                                     << "MINOLTA DYNAX 7D"
                                     << "Minolta DYNAX 7D";
    // "LG" comes off and names the maker; "Mobile" is no maker word and stays, so the joined text
    // equals the name made from the make "LGE" above.
    QTest::newRow("profile lg mobile") << ""
                                       << "LG Mobile LG-H815"
                                       << "LG Mobile LG-H815";
}

void tst_CameraName::fromMakeModel() {
    QFETCH(QString, make);
    QFETCH(QString, model);
    QFETCH(QString, name);
    QCOMPARE(CameraName::fromMakeModel(make, model), name);
}

QTEST_GUILESS_MAIN(tst_CameraName)
#include "tst_cameraname.moc"
