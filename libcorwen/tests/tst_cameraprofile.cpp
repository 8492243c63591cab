/*
 * Checks CameraProfile against small profiles that DcpBuilder assembles and the tests write to a
 * temporary directory, and against one installed real profile when it exists. The functions ending
 * in _data fill tables of rows, and Qt Test runs the function of the same name once for each row.
 * Log lines a test expects are registered before the call that should emit them, since a
 * registered message that never arrives fails the test. The temporary directory and the file
 * counter are the only state the tests share.
 */
#include "cameraprofile.h"
#include "dcpbuilder.h"

#include <QtTest>

#include <opencv2/core.hpp>

using DcpBuilder::Entry;

namespace {

constexpr quint16 kColorMatrix1 = 50721;
constexpr quint16 kBaselineExposureByIso = 50730;
constexpr quint16 kIlluminant1 = 50778;
constexpr quint16 kIlluminant2 = 50779;
constexpr quint16 kHueSatMapDims = 50937;
constexpr quint16 kHueSatMapData1 = 50938;
constexpr quint16 kHueSatMapData2 = 50939;
constexpr quint16 kLookTableDims = 50981;
constexpr quint16 kLookTableData = 50982;

// Comes from a separately installed package, so the test that reads it skips itself when the file
// is absent.
const QString kRealProfile = QStringLiteral("/usr/share/rawtherapee/dcpprofiles/Canon EOS 6D.dcp");

// The built-in curve's output is a float table truncated to 16 bits: one code either way.
constexpr int kCurveCodes = 1;

// Type 4 is LONG. The data are written little-endian because writeProfile builds "II" containers
// and the builder copies data bytes without converting them.
Entry longs(quint16 tag, const QList<quint32> &values) {
    QByteArray data;
    for (quint32 v : values)
        data += DcpBuilder::u32(v, true);
    return Entry(tag, 4, quint32(values.size()), data);
}

// Type 11 is FLOAT, and the count is the number of floats, not of table entries: one entry of a
// correction table takes three.
Entry floats(quint16 tag, const QList<float> &values) {
    return Entry(tag, 11, quint32(values.size()), DcpBuilder::floats(values, true));
}

// Type 2 is ASCII. No terminating NUL is added, so the count equals the length of the text.
Entry text(quint16 tag, const QByteArray &json) {
    return Entry(tag, 2, quint32(json.size()), json);
}

// Type 3 is SHORT. Its two bytes fit the value field, where the builder pads them with zeros at
// the end: 17 is stored as 11 00 00 00 in hexadecimal.
Entry shortValue(quint16 tag, quint16 v) {
    return Entry(tag, 3, 1, DcpBuilder::u16(v, true));
}

// One triple makes one table entry, so 2700 repeats give the 8100 floats of a 90x30x1 table.
QList<float> repeated(const QList<float> &triple, int times) {
    QList<float> out;
    for (int i = 0; i < times; ++i)
        out += triple;
    return out;
}

} // namespace

class tst_CameraProfile : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test row, so a temporary directory that could not be created fails at once
    // instead of showing up as a load error.
    void init() { QVERIFY(m_dir.isValid()); }
    void freshProfile();
    void applyExposureAndCurve_data();
    void applyExposureAndCurve();
    void applyKeepsFourthChannel();
    void applyRefuses_data();
    void applyRefuses();
    void exposureSelection_data();
    void exposureSelection();
    void loadChecksTables_data();
    void loadChecksTables();
    void realProfile();
    void hueSatMapMix_data();
    void hueSatMapMix();
    void applyHueSatMap();
    void illuminants_data();
    void illuminants();
    void setters();

private:
    QString writeProfile(const QList<Entry> &entries) {
        // Every call takes a new number, so a test never picks up a profile written by an earlier
        // one.
        const QString path = m_dir.filePath(QStringLiteral("p%1.dcp").arg(++m_files));
        // A failed write yields an empty path, which names no file that could be loaded.
        return DcpBuilder::write(path, DcpBuilder::build("II", 20822, entries)) ? path : QString();
    }
    QTemporaryDir m_dir;
    int m_files = 0;
};

void tst_CameraProfile::freshProfile() {
    const CameraProfile p;
    QVERIFY(!p.isLoaded());
    // A tone curve is reported before anything is loaded, while matrices, illuminants, look table
    // and exposure table are absent.
    QVERIFY(p.hasProfileToneCurve());
    QVERIFY(!p.hasColorMatrix1());
    QVERIFY(!p.hasCalibrationIlluminant1());
    QCOMPARE(p.calibrationIlluminant1().toString(), QString("Unknown"));
    QVERIFY(!p.hasLookUpTableData());
    QVERIFY(!p.hasBaselineExposure());
}

void tst_CameraProfile::applyExposureAndCurve_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");
    // f(0.5) = 0.70047 of full scale; f(1) = 0.99993; +1 EV lifts 32768 to 44903 before the
    // curve, f(44903 / 65535) = 0.88884.
    QTest::newRow("grey at 0 EV") << QByteArray() << 32768 << 45905;
    QTest::newRow("black at 0 EV") << QByteArray() << 0 << 0;
    QTest::newRow("white at 0 EV") << QByteArray() << 65535 << 65530;
    // The key is the ISO and the value its exposure, so this entry is the one that
    // setBaseLineExposure(100) selects.
    QTest::newRow("grey at +1 EV") << QByteArray(R"({"100": 1})") << 32768 << 58250;
    // The +1 EV row implies a factor of 44903 / 32768 = 1.37 per EV. Twice that takes 40000 to
    // about 75100, beyond full scale, so the result is the same as for white.
    QTest::newRow("clipped at +2 EV") << QByteArray(R"({"100": 2})") << 40000 << 65530;
}

void tst_CameraProfile::applyExposureAndCurve() {
    QFETCH(QByteArray, json);
    QFETCH(int, input);
    QFETCH(int, expected);
    CameraProfile profile;
    // Rows without a table leave the profile unloaded, which also shows that apply works on a
    // fresh profile.
    if (!json.isEmpty()) {
        QVERIFY(profile.load(writeProfile({text(kBaselineExposureByIso, json)})));
        profile.setBaseLineExposure(100);
    }
    // Grey input makes one expected number enough for all three channels.
    cv::Mat image(3, 5, CV_16UC3, cv::Scalar::all(input));
    QVERIFY(profile.apply(image));
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec3w px = image.at<cv::Vec3w>(y, x);
            for (int c = 0; c < 3; ++c)
                QVERIFY2(qAbs(int(px[c]) - expected) <= kCurveCodes, qPrintable(QString::number(px[c])));
        }
    }
}

void tst_CameraProfile::applyKeepsFourthChannel() {
    // Channels after the third are kept, and every pixel is found where it lies.
    for (int channels : {4, 5}) {
        CameraProfile profile;
        cv::Mat image(4, 4, CV_16UC(channels));
        for (int y = 0; y < image.rows; ++y) {
            // x counts samples, not pixels, so x % channels is the channel: the first three get
            // the grey, the others a marker value.
            for (int x = 0; x < image.cols * channels; ++x)
                image.ptr<quint16>(y)[x] = x % channels < 3 ? 32768 : 1234;
        }
        QVERIFY(profile.apply(image));
        // The last row is checked because a wrong row or pixel stride has drifted furthest by
        // then.
        for (int x = 0; x < image.cols; ++x) {
            const quint16 *px = image.ptr<quint16>(3) + x * channels;
            for (int c = 0; c < 3; ++c)
                QVERIFY(qAbs(int(px[c]) - 45905) <= kCurveCodes);
            for (int c = 3; c < channels; ++c)
                QCOMPARE(int(px[c]), 1234);
        }
    }
}

void tst_CameraProfile::applyRefuses_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("warning");
    // Zero rows make the mat empty whatever its type.
    QTest::newRow("empty") << CV_16UC3 << 0 << "Attempted to apply camera profile to empty mat";
    QTest::newRow("8-bit") << CV_8UC3 << 2 << "Attempted to apply camera profile to non-16U mat";
    QTest::newRow("float") << CV_32FC3 << 2 << "Attempted to apply camera profile to non-16U mat";
    // Fewer than three channels would be read and written past each pixel.
    QTest::newRow("16-bit grey") << CV_16UC1 << 2
                                 << "Attempted to apply camera profile to mat with fewer than 3 channels";
    QTest::newRow("16-bit two channels")
        << CV_16UC2 << 2 << "Attempted to apply camera profile to mat with fewer than 3 channels";
}

void tst_CameraProfile::applyRefuses() {
    QFETCH(int, type);
    QFETCH(int, rows);
    QFETCH(QString, warning);
    cv::Mat image(rows, 3, type, cv::Scalar::all(100));
    // Copying a cv::Mat shares its pixels; only a clone can show whether apply changed them.
    const cv::Mat before = image.clone();
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8());
    QVERIFY(!CameraProfile().apply(image));
    // The infinity norm is the largest single difference, so 0 proves that no sample changed. An
    // empty mat has nothing to compare.
    if (rows > 0)
        QCOMPARE(cv::norm(image, before, cv::NORM_INF), 0.0);
}

void tst_CameraProfile::exposureSelection_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("iso");
    QTest::addColumn<double>("exposure");
    QTest::addColumn<QString>("log");
    const QByteArray four = R"({"100": -0.5, "200": 0.25, "800": 0.75, "4000": 1.5})";
    QTest::newRow("exact") << four << 200 << 0.25 << "Found BLE for ISO 200 0.25";
    // 150 lies 50 away from both "100" and "200", and the first wins. In the next row 3000 is 1000
    // away from "4000" but 2200 from "800".
    QTest::newRow("tie goes to first key") << four << 150 << -0.5 << "Found BLE for ISO \"100\" instead 150";
    QTest::newRow("nearest") << four << 3000 << 1.5 << "Found BLE for ISO \"4000\" instead 3000";
    // "150" sorts before "50" as text.
    QTest::newRow("text order on tie")
        << QByteArray(R"({"50": 1, "150": 2})") << 100 << 2.0 << "Found BLE for ISO \"150\" instead 100";
    QTest::newRow("single entry") << QByteArray(R"({"100": 0.5})") << 400 << 0.5
                                  << "Found BLE for ISO \"100\" instead 400";
    // Without a table the exposure is 0 and the log line is still expected, with an empty key.
    QTest::newRow("no table") << QByteArray() << 100 << 0.0 << "Found BLE for ISO \"\" instead 100";
    // Valid JSON that is not an object counts as no table, and the profile still loads.
    QTest::newRow("not an object") << QByteArray("[1, 2]") << 100 << 0.0
                                   << "Found BLE for ISO \"\" instead 100";
    // The expected result fits a key that reads as 0 when it is not a number: "x" is then 100 away
    // from ISO 100 and "900" is 800 away.
    QTest::newRow("key not a number")
        << QByteArray(R"({"x": 3, "900": 1})") << 100 << 3.0 << "Found BLE for ISO \"x\" instead 100";
}

void tst_CameraProfile::exposureSelection() {
    QFETCH(QByteArray, json);
    QFETCH(int, iso);
    QFETCH(double, exposure);
    QFETCH(QString, log);
    QList<Entry> entries;
    // Without JSON the entry is left out altogether, so this row loads a container with an empty
    // directory.
    if (!json.isEmpty())
        entries << text(kBaselineExposureByIso, json);
    CameraProfile profile;
    QVERIFY(profile.load(writeProfile(entries)));
    QTest::ignoreMessage(QtDebugMsg, log.toUtf8());
    profile.setBaseLineExposure(iso);
    QCOMPARE(profile.selectedBaselineExposure(), exposure);
}

void tst_CameraProfile::loadChecksTables_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("critical");
    // The correction that changes nothing: no hue shift, and saturation and value scaled by 1.
    const QList<float> neutral = {0, 1, 1};
    QTest::newRow("hue/sat map 90x30x1")
        << QList<Entry>{longs(kHueSatMapDims, {90, 30, 1}), floats(kHueSatMapData1, repeated(neutral, 2700))}
        << true << QString();
    // mid(1) drops one float, leaving 8099 where 90 * 30 * 1 * 3 = 8100 are needed.
    QTest::newRow("hue/sat map one value short")
        << QList<Entry>{longs(kHueSatMapDims, {90, 30, 1}),
                        floats(kHueSatMapData1, repeated(neutral, 2700).mid(1))}
        << false
        << "Hue Saturation Map 1 data does not match dimensions. Count is 8099 , but dimensions are "
           "QVector3D(90, "
           "30, 1) ( 8100 )";
    // Missing dimensions read as (0, 0, 0), so the expected count is 0 and even a single entry is
    // too much.
    QTest::newRow("map 2 without dimensions") << QList<Entry>{floats(kHueSatMapData2, neutral)} << false
                                              << "Hue Saturation Map 2 data does not match dimensions. Count "
                                                 "is 3 , but dimensions are QVector3D(0, 0, 0) "
                                                 "( 0 )";
    // No table data are present here, so the dimensions must be checked on their own account.
    QTest::newRow("hue/sat dims of two") << QList<Entry>{longs(kHueSatMapDims, {90, 30})} << false
                                         << "Hue and Saturation map is not 3 dimensional.";
    QTest::newRow("look table dims of two")
        << QList<Entry>{longs(kLookTableDims, {36, 8})} << false << "Look up table is not 3 dimensional.";
    // 36 * 8 * 16 = 4608 entries, with more than one value division, unlike the hue/saturation map
    // above.
    QTest::newRow("look table 36x8x16")
        << QList<Entry>{longs(kLookTableDims, {36, 8, 16}), floats(kLookTableData, repeated(neutral, 4608))}
        << true << QString();
    // One saturation division leaves no neighbour to interpolate with.
    QTest::newRow("look table one saturation division")
        << QList<Entry>{longs(kLookTableDims, {4, 1, 2}), floats(kLookTableData, repeated(neutral, 8))}
        << false << "Look up table has too few divisions: QVector3D(4, 1, 2)";
    // Three floats match 1x1x1 exactly, so it is the check on the divisions that has to refuse
    // this table, not the count.
    QTest::newRow("hue/sat map 1x1x1")
        << QList<Entry>{longs(kHueSatMapDims, {1, 1, 1}), floats(kHueSatMapData1, neutral)} << false
        << "Hue Saturation Map 1 has too few divisions: QVector3D(1, 1, 1)";
    // The product of these divisions does not fit an int, and the log line is expected to show -1
    // for it.
    QTest::newRow("dimensions beyond any count")
        << QList<Entry>{longs(kLookTableDims, {0xffffffffu, 0xffffffffu, 2}), floats(kLookTableData, neutral)}
        << false
        << "Look up table data does not match dimensions. Count is 3 , but dimensions are "
           "QVector3D(4.29497e+09, "
           "4.29497e+09, 2) ( -1 )";
}

void tst_CameraProfile::loadChecksTables() {
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, loads);
    QFETCH(QString, critical);
    if (!critical.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, critical.toUtf8());
    CameraProfile profile;
    QCOMPARE(profile.load(writeProfile(entries)), loads);
    // A refused table must leave the whole profile unloaded, not just without that table.
    QCOMPARE(profile.isLoaded(), loads);
}

void tst_CameraProfile::realProfile() {
    if (!QFile::exists(kRealProfile))
        QSKIP("rawtherapee-data is not installed");
    CameraProfile profile;
    QVERIFY(profile.load(kRealProfile));
    // The entry counts its terminating NUL, and the text keeps it.
    QCOMPARE(profile.uniqueCameraModel(), QString("Canon EOS 6D") + QChar(0));
    QCOMPARE(profile.colorMatrix1().size(), 9);
    QCOMPARE(profile.colorMatrix2().size(), 9);
    // 17 is Standard Light A and 21 is D65, the same pair as in the first row of
    // hueSatMapMix_data.
    QCOMPARE(profile.calibrationIlluminant1().toInt(), 17u);
    QCOMPARE(profile.calibrationIlluminant2().toInt(), 21u);
    QVERIFY(profile.hasForwardMatrix1());
    QVERIFY(profile.hasLookUpTableData());
    QCOMPARE(profile.lookUpTableData().count(),
             uint(profile.lookUpTableDimensions().x() * profile.lookUpTableDimensions().y() *
                  profile.lookUpTableDimensions().z()));

    // A grey ramp through a real 3-D look table: every grey stays grey, and brighter input
    // never comes out darker.
    cv::Mat ramp(1, 256, CV_16UC3);
    // Multiplying by 257 spreads 0..255 evenly over the full 16-bit range: 255 * 257 = 65535.
    for (int x = 0; x < ramp.cols; ++x)
        ramp.at<cv::Vec3w>(0, x) = cv::Vec3w::all(quint16(x * 257));
    // The exposure has to be selected before apply, which works with the value chosen last.
    profile.setBaseLineExposure(100);
    QVERIFY(profile.apply(ramp));
    // Starting at -1 lets a first pixel of 0 pass the comparison.
    int previous = -1;
    for (int x = 0; x < ramp.cols; ++x) {
        const cv::Vec3w px = ramp.at<cv::Vec3w>(0, x);
        QCOMPARE(px[1], px[0]);
        QCOMPARE(px[2], px[0]);
        QVERIFY(int(px[0]) >= previous);
        previous = px[0];
    }
}

void tst_CameraProfile::hueSatMapMix_data() {
    QTest::addColumn<int>("illuminant1");
    QTest::addColumn<int>("illuminant2");
    QTest::addColumn<double>("hueShift");
    // Map 1 shifts every hue by 10 degrees, map 2 by 20. For 2850 K and 6500 K the weight of
    // the low temperature is (1/5000 - 1/6500) / (1/2850 - 1/6500) = 0.23425.
    QTest::newRow("A then D65") << 17 << 21 << 0.23425 * 10 + 0.76575 * 20;
    // The weight follows the temperature, not the position: map 2 now belongs to the low
    // temperature, so the shift is 12.34 instead of the 17.66 of the row above.
    QTest::newRow("D65 then A") << 21 << 17 << 0.23425 * 20 + 0.76575 * 10;
    // From here on one map is expected unmixed: 10 is map 1 alone and 20 is map 2 alone.
    QTest::newRow("daylight first") << 1 << 17 << 10.0;
    QTest::newRow("fluorescent first") << 2 << 17 << 20.0;
    QTest::newRow("same code") << 21 << 21 << 10.0;
    QTest::newRow("both above 5000 K") << 21 << 22 << 10.0;
    QTest::newRow("both below 5000 K") << 17 << 3 << 20.0;
}

void tst_CameraProfile::hueSatMapMix() {
    QFETCH(int, illuminant1);
    QFETCH(int, illuminant2);
    QFETCH(double, hueShift);
    CameraProfile profile;
    // 1x2x1 is the smallest table that load accepts, since two saturation divisions are needed.
    // Both entries are equal, so checking the first is enough.
    QVERIFY(profile.load(writeProfile(
        {shortValue(kIlluminant1, quint16(illuminant1)), shortValue(kIlluminant2, quint16(illuminant2)),
         longs(kHueSatMapDims, {1, 2, 1}), floats(kHueSatMapData1, {10, 1, 1, 10, 1, 1}),
         floats(kHueSatMapData2, {20, 1, 1, 20, 1, 1})})));
    const HSVData map = profile.hueSatMapData();
    QCOMPARE(map.count(), 2u);
    // The weights above are rounded to five decimals, which with shifts 10 degrees apart can be
    // off by 0.00005; the tolerance leaves room for that.
    QVERIFY(qAbs(map.at(0).hue() - hueShift) < 1e-4);
}

void tst_CameraProfile::applyHueSatMap() {
    // Two hues by two saturations, every entry turning hue by +60 degrees.
    HSVData map;
    const QList<float> values = {60, 1, 1, 60, 1, 1, 60, 1, 1, 60, 1, 1};
    // load does not check the count itself; 2 * 2 * 1 divisions with three floats each need
    // exactly these 12 values.
    map.load(QVector3D(2, 2, 1), values.constData(), unsigned(values.size()));
    // Red turns yellow; a pixel with a negative channel is left alone; grey stays grey.
    QList<float> r = {65535, -1, 30000}, g = {0, 5, 30000}, b = {0, 5, 30000};
    // The table is passed in, so a fresh profile will do. 60 degrees are one hue unit: red moves
    // from hue 0 to 1, where red and green are both full. Grey has saturation 0, so its hue does
    // not matter.
    CameraProfile().applyHueSatMap(r.data(), g.data(), b.data(), QSize(3, 1), map);
    QCOMPARE(r, (QList<float>{65535, -1, 30000}));
    QCOMPARE(g, (QList<float>{65535, 5, 30000}));
    QCOMPARE(b, (QList<float>{0, 5, 30000}));
    // An empty size touches nothing.
    CameraProfile().applyHueSatMap(r.data(), g.data(), b.data(), QSize(0, 1), map);
    QCOMPARE(g.first(), 65535.0f);
}

void tst_CameraProfile::illuminants_data() {
    QTest::addColumn<uint>("code");
    // The code the object holds after construction; it differs from the input where that is not a
    // known code.
    QTest::addColumn<uint>("kept");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("kelvin");
    // A kelvin of 0 marks codes without a temperature, for which the test also expects a warning.
    QTest::newRow("0") << 0u << 0u << "Unknown" << 0.0;
    QTest::newRow("1") << 1u << 1u << "Daylight" << 5500.0;
    QTest::newRow("2") << 2u << 2u << "Fluorescent" << 4150.0;
    // Unknown codes become 255, named "Other"; 25 and 84 below probe gaps further up.
    QTest::newRow("7 is not a code") << 7u << 255u << "Other" << 0.0;
    QTest::newRow("13") << 13u << 13u << "Day White Fluorescent" << 5050.0;
    QTest::newRow("15") << 15u << 15u << "White Fluorescent" << 2925.0;
    QTest::newRow("17") << 17u << 17u << "Standard Light A" << 2850.0;
    QTest::newRow("21") << 21u << 21u << "D65" << 6500.0;
    QTest::newRow("23") << 23u << 23u << "D50" << 5000.0;
    QTest::newRow("24") << 24u << 24u << "ISO Studio Tungsten" << 3200.0;
    QTest::newRow("25 is not a code") << 25u << 255u << "Other" << 0.0;
    QTest::newRow("67") << 67u << 67u << "HT Mercury" << 0.0;
    QTest::newRow("84 is not a code") << 84u << 255u << "Other" << 0.0;
    QTest::newRow("88") << 88u << 88u << "Auto 4" << 0.0;
    QTest::newRow("95") << 95u << 95u << "Custom 6" << 0.0;
    QTest::newRow("100") << 100u << 100u << "PC Set 5" << 0.0;
    QTest::newRow("120") << 120u << 120u << "BW" << 0.0;
    QTest::newRow("254") << 254u << 254u << "Kelvin" << 0.0;
    // The largest 16-bit code is kept as it is, not turned into 255.
    QTest::newRow("65535") << 65535u << 65535u << "None" << 0.0;
}

void tst_CameraProfile::illuminants() {
    QFETCH(uint, code);
    QFETCH(uint, kept);
    QFETCH(QString, name);
    QFETCH(double, kelvin);
    const CalibrationIlluminant illuminant(code);
    QCOMPARE(illuminant.toInt(), kept);
    // The static function and the constructor have to normalise a code in the same way.
    QCOMPARE(CalibrationIlluminant::toLightSource(code), kept);
    QCOMPARE(illuminant.toString(), name);
    // The warning carries the normalised code and its name, so code 7 is reported as "Other" and
    // 255.
    if (kelvin == 0)
        QTest::ignoreMessage(QtWarningMsg,
                             QString("Unhandled calibration illuminant, cannot get temperature: "
                                     "\"%1\" ( %2 )")
                                 .arg(name)
                                 .arg(kept)
                                 .toUtf8());
    QCOMPARE(illuminant.toTemperature(), kelvin);
}

void tst_CameraProfile::setters() {
    CameraProfile profile;
    // Two values, 1/2 and -3/4, are not a full matrix: the setters take a list of any length.
    const QList<SRational> m = {{1, 2}, {-3, 4}};
    profile.setColorMatrix1(m);
    profile.setForwardMatrix2(m);
    profile.setCalibrationIlluminant2(21);
    QCOMPARE(profile.colorMatrix1(), m);
    QCOMPARE(profile.forwardMatrix2(), m);
    // Setting the first colour matrix must not make the second one appear.
    QVERIFY(!profile.hasColorMatrix2());
    QVERIFY(profile.hasCalibrationIlluminant2());
    QCOMPARE(profile.calibrationIlluminant2().toString(), QString("D65"));
    // Values stored through setters do not count as a loaded profile.
    QVERIFY(!profile.isLoaded());
    // Loading keeps what the setters stored and appends the file's matrix.
    QVERIFY(
        profile.load(writeProfile({Entry(kColorMatrix1, 10, 1, DcpBuilder::srationals({{5, 6}}, true))})));
    // Two values from the setter and one from the file make three, and the file's value comes
    // last.
    QCOMPARE(profile.colorMatrix1().size(), 3);
    QCOMPARE(profile.colorMatrix1().last(), (SRational{5, 6}));
}

// Runs the tests with a core application only, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_CameraProfile)
#include "tst_cameraprofile.moc"
