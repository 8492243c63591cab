/*
 * Tests the camera colour table through its static lookups and the CameraInfo values they return.
 * Names are tried for presence and by suffix search, two cameras' matrices are compared with the
 * numerators written out here, and the last cases work on a CameraInfo filled by hand or changed
 * by a profile. The table is shared by the whole process, so concurrentFirstUse has to stay the
 * first slot.
 */
#include "cameracolorreader.h"

#include <cameraprofile.h>

#include <QFile>
#include <QTest>

#include <array>
#include <thread>

namespace {

using Exposures = QMap<QString, double>;

// Matrices of the system's camera colour data (camconst.json and "Canon EOS 6D.dcp"),
// copied by hand as numerators over 10000.
const QList<int> kSonyIlce9M2D65 = {6389, -1703, -378, -4562, 12265, 2587, -670, 1489, 6550};
const QList<int> kCanon6DStdA = {7546, -1435, -929, -3846, 11488, 2692, -332, 1209, 6370};
const QList<int> kCanon6DD65 = {7034, -804, -1014, -4420, 12564, 2058, -851, 1994, 5758};

// Gives an empty list when a denominator is not 10000, so a matrix held on another scale fails the
// comparison instead of passing by its numerators.
QList<int> numerators(const QList<SRational> &matrix) {
    QList<int> out;
    for (const SRational &r : matrix) {
        if (r.denominator != 10000)
            return {};
        out.append(r.numerator);
    }
    return out;
}

QList<SRational> rationals(std::initializer_list<int> numerators, int denominator) {
    QList<SRational> out;
    for (int n : numerators)
        out.append(SRational{n, denominator});
    return out;
}

} // namespace

class tst_CameraColorReader : public QObject {
    Q_OBJECT
private slots:
    void concurrentFirstUse();
    void hasCamera_data();
    void hasCamera();
    void searchCamera_data();
    void searchCamera();
    void searchEmptyGivesEveryKey();
    void getKeepsTheIlluminantsOfItsSource();
    void getUnknownIsEmpty();
    void closestBaselineExposure_data();
    void closestBaselineExposure();
    void vectorToArray();
    void setFromProfileKeepsWhatTheProfileLacks();
};

void tst_CameraColorReader::hasCamera_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("own case") << "Canon EOS 6D" << true;
    QTest::newRow("lower case") << "canon eos 6d" << true;
    QTest::newRow("upper case") << "SONY ILCE-9M2" << true;
    QTest::newRow("trailing blank") << "Canon EOS 6D " << false;
    // A bare model is refused here although searchCamera finds the same text, since that one
    // matches the end of a key.
    QTest::newRow("model alone") << "ILCE-9M2" << false;
    // Names follow the shared camera-name rule: maker words and a trailing DIGITAL go.
    QTest::newRow("alias under the rule") << "Pentax K-70" << true;
    QTest::newRow("raw constant spelling") << "Canon EOS 400D DIGITAL" << false;
    QTest::newRow("unknown") << "Velmora Synthetic CFA" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_CameraColorReader::hasCamera() {
    QFETCH(QString, name);
    QFETCH(bool, found);
    QCOMPARE(CameraColorReader::hasCamera(name), found);
}

void tst_CameraColorReader::searchCamera_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("keys");
    // Both keys end in g9 and come back sorted and in lower case; the longer dc-g9 leaves one.
    QTest::newRow("suffix of two") << "G9" << QStringList{"canon powershot g9", "panasonic dc-g9"};
    QTest::newRow("one") << "DC-G9" << QStringList{"panasonic dc-g9"};
    QTest::newRow("camera's own model text") << "ILCE-9M2" << QStringList{"sony ilce-9m2"};
    QTest::newRow("none") << "Synthetic CFA" << QStringList{};
}

void tst_CameraColorReader::searchCamera() {
    QFETCH(QString, model);
    QFETCH(QStringList, keys);
    QCOMPARE(CameraColorReader::searchCamera(model), keys);
}

// Each key ends with the empty text, so this search lists the whole table.
void tst_CameraColorReader::searchEmptyGivesEveryKey() {
    const QStringList all = CameraColorReader::searchCamera(QString());
    // A lower bound, so cameras added to the table do not break the test.
    QVERIFY2(all.size() > 400, qPrintable(QString::number(all.size())));
    QStringList sorted = all;
    sorted.sort();
    QCOMPARE(all, sorted);
    for (const QString &key : all)
        QVERIFY2(key == key.toLower() && CameraColorReader::hasCamera(key), qPrintable(key));
}

void tst_CameraColorReader::getKeepsTheIlluminantsOfItsSource() {
    // A D65 matrix of the camera constants is ColorMatrix1 under D65 (21), alone.
    const CameraInfo sony = CameraColorReader::get(QStringLiteral("Sony ILCE-9M2"));
    QCOMPARE(numerators(sony.colorMatrix1), kSonyIlce9M2D65);
    QCOMPARE(sony.calibrationIlluminant1.toInt(), 21u);
    QVERIFY(sony.colorMatrix2.isEmpty());
    QVERIFY(sony.forwardMatrix1.isEmpty() && sony.forwardMatrix2.isEmpty());
    QCOMPARE(sony.calibrationIlluminant2.toInt(), 0u);
    QVERIFY(sony.baselineExposure.isEmpty());

    // A camera profile gives both calibrations: Standard light A (17) and D65 (21).
    const CameraInfo canon = CameraColorReader::get(QStringLiteral("canon eos 6d"));
    QCOMPARE(numerators(canon.colorMatrix1), kCanon6DStdA);
    QCOMPARE(canon.calibrationIlluminant1.toInt(), 17u);
    QCOMPARE(numerators(canon.colorMatrix2), kCanon6DD65);
    QCOMPARE(canon.calibrationIlluminant2.toInt(), 21u);
    QCOMPARE(canon.forwardMatrix1.size(), 9);
    QCOMPARE(canon.forwardMatrix2.size(), 9);

    // Index 0 is 7034 / 10000 and index 8 is 5758 / 10000, the first and last of the nine
    // numerators.
    const CameraInfo::Matrix m = canon.getColorMatrix2();
    constexpr float kRationalTolerance = 1e-6f; // one float division
    QVERIFY(std::abs(m[0] - 0.7034f) < kRationalTolerance);
    QVERIFY(std::abs(m[8] - 0.5758f) < kRationalTolerance);
}

// An unknown name is no error: the caller gets a CameraInfo with empty lists and illuminants of 0.
void tst_CameraColorReader::getUnknownIsEmpty() {
    const CameraInfo info = CameraColorReader::get(QStringLiteral("Velmora Synthetic CFA"));
    QCOMPARE(info.calibrationIlluminant1.toInt(), 0u);
    QCOMPARE(info.calibrationIlluminant2.toInt(), 0u);
    QVERIFY(info.colorMatrix1.isEmpty() && info.colorMatrix2.isEmpty());
    QVERIFY(info.forwardMatrix1.isEmpty() && info.forwardMatrix2.isEmpty());
    QVERIFY(info.baselineExposure.isEmpty());
}

void tst_CameraColorReader::concurrentFirstUse() {
    // This runs before any other lookup of the process (slots run in order and the data
    // functions above do not look anything up), so the threads race the table's first load.
    std::array<int, 8> sizes{};
    std::vector<std::thread> threads;
    // Each thread writes its own element, with i captured by value, so the array needs no lock;
    // the joins below must come before it is read.
    for (size_t i = 0; i < sizes.size(); ++i)
        threads.emplace_back(
            [&sizes, i] { sizes[i] = int(CameraColorReader::searchCamera(QString()).size()); });
    for (std::thread &t : threads)
        t.join();
    // Asked once more when the table is surely loaded; a thread that had seen it half filled would
    // have counted fewer.
    const int expected = int(CameraColorReader::searchCamera(QString()).size());
    QVERIFY(expected > 400);
    for (int size : sizes)
        QCOMPARE(size, expected);
}

void tst_CameraColorReader::closestBaselineExposure_data() {
    QTest::addColumn<Exposures>("exposures");
    QTest::addColumn<int>("iso");
    QTest::addColumn<double>("expected");
    QTest::newRow("single entry, any ISO") << Exposures{{"100", -0.5}} << 3200 << -0.5;
    // A single entry is the answer whatever its key says, even one that is no number.
    QTest::newRow("single odd key") << Exposures{{"0 0", -1.0}} << 100 << -1.0;
    QTest::newRow("exact") << Exposures{{"100", 0.1}, {"200", 0.2}} << 200 << 0.2;
    // Both keys are 100 away from 900, and QMap orders them as text, so "1000" comes before "800"
    // and wins the tie with 1.0.
    QTest::newRow("nearer of two, text order") << Exposures{{"800", 0.8}, {"1000", 1.0}} << 900 << 1.0;
    QTest::newRow("tie takes the first key") << Exposures{{"100", 0.1}, {"200", 0.2}} << 150 << 0.1;
    // 640 is 240 above 400 but only 160 below 800.
    QTest::newRow("nearest above") << Exposures{{"400", 0.4}, {"800", 0.8}} << 640 << 0.8;
    QTest::newRow("empty") << Exposures{} << 100 << 0.0;
}

void tst_CameraColorReader::closestBaselineExposure() {
    QFETCH(Exposures, exposures);
    QFETCH(int, iso);
    QFETCH(double, expected);
    CameraInfo info;
    info.baselineExposure = exposures;
    QCOMPARE(info.getClosestBaselineExposure(iso), expected);
}

void tst_CameraColorReader::vectorToArray() {
    const CameraInfo::Matrix m =
        CameraInfo::vectorToArray(rationals({1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4));
    QCOMPARE(m[0], 0.25f);
    QCOMPARE(m[1], -0.5f);
    QCOMPARE(m[8], 2.25f);
}

// The profile holds only a first matrix and its illuminant. Those two must replace the table's
// values, while the second calibration, the forward matrix and the exposures set by hand here must
// survive.
void tst_CameraColorReader::setFromProfileKeepsWhatTheProfileLacks() {
    CameraInfo info = CameraColorReader::get(QStringLiteral("canon eos 6d"));
    info.baselineExposure = {{"100", 0.5}, {"200", 0.25}};
    const QList<SRational> forward = info.forwardMatrix1;

    CameraProfile profile;
    const QList<SRational> identity = rationals({1, 0, 0, 0, 1, 0, 0, 0, 1}, 1);
    profile.setColorMatrix1(identity);
    // 23 differs from the 17 that the table gives this camera, so a value left unchanged would
    // show.
    profile.setCalibrationIlluminant1(23);
    info.setFromProfile(profile);

    QCOMPARE(info.colorMatrix1, identity);
    QCOMPARE(info.calibrationIlluminant1.toInt(), 23u);
    QCOMPARE(numerators(info.colorMatrix2), kCanon6DD65);
    QCOMPARE(info.calibrationIlluminant2.toInt(), 21u);
    QCOMPARE(info.forwardMatrix1, forward);
    QCOMPARE(info.baselineExposure.size(), 2);
}

QTEST_GUILESS_MAIN(tst_CameraColorReader)
#include "tst_cameracolorreader.moc"
