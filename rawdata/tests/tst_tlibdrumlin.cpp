/*
 * Checks which set of raw levels a TLibdrumlin snapshot reports and how it derives a neutral
 * colour from white balance multipliers. Hand-filled LibRaw structs are paired with metadata
 * holding at most one photometric value, so no image is decoded. That pairing selects the path: a
 * set DNG version together with photometric 34892 gives the linear DNG levels and analog balance,
 * while the other combinations tested give the ordinary levels. Log output is checked too, so
 * captures and expected messages must be in place before the call that logs.
 */
#include <QTest>

#include <logcapture.h>
#include <texiftoolmetadata.h>
#include <tlibdrumlin.h>

#include <libraw/libraw_types.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kRatioTolerance = 1e-4f; // neutral values are ratios of floats

using Floats = QList<float>;

// make_unique value-initialises the struct, so fields not set here are zero. QList::value()
// returns 0 past the end, which lets callers pass three multipliers or an empty list; an empty
// analog leaves all four balances at 0.
std::unique_ptr<libraw_data_t> rawData(const Floats &camMul, const Floats &analog, unsigned dngVersion,
                                       const Floats &daylight = {}) {
    auto data = std::make_unique<libraw_data_t>();
    for (int i = 0; i < 4; ++i) {
        data->color.cam_mul[i] = camMul.value(i);
        data->color.dng_levels.analogbalance[i] = analog.value(i);
        data->color.pre_mul[i] = daylight.value(i);
    }
    data->idata.dng_version = dngVersion;
    return data;
}

TExifToolMetadata photometric(int value) {
    return TExifToolMetadata(QVariantMap{{QStringLiteral("EXIF:PhotometricInterpretation"), value}});
}

} // namespace

class tst_TLibdrumlin : public QObject {
    Q_OBJECT
private slots:
    void nullDataIsInvalid();
    void neutral_data();
    void neutral();
    void levelSet_data();
    void levelSet();
    void missingPhotometricIsNotLinear();
};

void tst_TLibdrumlin::nullDataIsInvalid() {
    LogCapture log;
    const TLibdrumlin snapshot(nullptr, TExifToolMetadata(QVariantMap{}));
    QVERIFY(!snapshot.isValid());
    QVERIFY(log.lines().isEmpty());
}

void tst_TLibdrumlin::neutral_data() {
    QTest::addColumn<Floats>("camMul");
    QTest::addColumn<Floats>("analog");
    QTest::addColumn<Floats>("daylight");
    QTest::addColumn<Floats>("expected");
    QTest::addColumn<bool>("cameraKnown");
    QTest::addColumn<bool>("critical");
    // Daylight gives 1/2, 1, 1/1.25 = 0.5, 1, 0.8, which differs from the camera and analog
    // results below, so a row shows which source was taken.
    const Floats daylight{2, 1, 1.25f, 0};
    QTest::newRow("camera multipliers")
        << Floats{2, 1, 1.5, 0} << Floats{} << daylight << Floats{0.5f, 1, 0.6667f} << true << false;
    // Three unity multipliers give way to an analog balance, and the 7 in fourth place does not
    // change that. The neutral is the reciprocal: 1 / 0.5 = 2 and 1 / 0.8 = 1.25.
    QTest::newRow("unity camera, analog")
        << Floats{1, 1, 1, 7} << Floats{0.5, 1, 0.8f} << daylight << Floats{2, 1, 1.25f} << true << false;
    QTest::newRow("zero multiplier skips to analog")
        << Floats{2, 0, 1.5, 1} << Floats{0.5, 1, 0.8f} << daylight << Floats{2, 1, 1.25f} << true << false;
    // A camera whose white balance the decoder cannot read: its daylight balance, never a zero.
    QTest::newRow("no camera balance, daylight")
        << Floats{0, 0, 0, 0} << Floats{} << daylight << Floats{0.5f, 1, 0.8f} << false << false;
    // One implausible multiplier discards the whole set, including the believable blue of 1.03.
    QTest::newRow("red multiplier far off, daylight")
        << Floats{50000, 1, 1.03f, 0} << Floats{} << daylight << Floats{0.5f, 1, 0.8f} << false << false;
    QTest::newRow("negative multiplier, daylight")
        << Floats{-1, 1, 1, 0} << Floats{} << daylight << Floats{0.5f, 1, 0.8f} << false << false;
    // With no analog balance the same unity multipliers do count as the camera's own and win over
    // daylight.
    QTest::newRow("unity camera multipliers")
        << Floats{1, 1, 1, 0} << Floats{} << daylight << Floats{1, 1, 1} << true << false;
    // A unity daylight balance is no usable source: the result is still 1, 1, 1, but with the
    // critical message and the balance reported as unknown.
    QTest::newRow("nothing usable") << Floats{0, 1, 0, 0} << Floats{} << Floats{1, 1, 1, 0} << Floats{1, 1, 1}
                                    << false << true;
}

void tst_TLibdrumlin::neutral() {
    QFETCH(Floats, camMul);
    QFETCH(Floats, analog);
    QFETCH(Floats, daylight);
    QFETCH(Floats, expected);
    QFETCH(bool, cameraKnown);
    QFETCH(bool, critical);
    // The analog balance only exists for a linear DNG.
    const auto data = rawData(camMul, analog, analog.isEmpty() ? 0 : 0x01040000, daylight);
    const TLibdrumlin snapshot(data.get(), photometric(analog.isEmpty() ? 32803 : 34892));
    QVERIFY(snapshot.isValid());
    // Capturing starts after construction, so the critical message has to come from the calls
    // below and not from the constructor.
    LogCapture log;
    const std::array<float, 3> n = snapshot.neutral();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(n[i] - expected[i]) < kRatioTolerance, qPrintable(QString::number(n[i])));
    QCOMPARE(snapshot.cameraWhiteBalanceKnown(), cameraKnown);
    QCOMPARE(
        log.contains("Invalid cam_mul and analog_balance. Saved DNG may have color cast.", QtCriticalMsg),
        critical);
}

void tst_TLibdrumlin::levelSet_data() {
    QTest::addColumn<unsigned>("dngVersion");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<bool>("linear");
    QTest::newRow("CFA DNG") << 0x01040000u << 32803 << false;
    QTest::newRow("linear DNG") << 0x01040000u << 34892 << true;
    QTest::newRow("not a DNG, claims linear") << 0u << 34892 << false;
}

void tst_TLibdrumlin::levelSet() {
    QFETCH(unsigned, dngVersion);
    QFETCH(int, photometric);
    QFETCH(bool, linear);
    const auto data = rawData({2, 1, 1.5, 0}, {0.5, 1, 0.8f}, dngVersion);
    // Ordinary and DNG fields get different values so that a mixed-up source shows: channel 3 is
    // 13 from cblack and 23 from dng_cblack.
    for (int i = 0; i < 4; ++i) {
        data->color.cblack[i] = 10 + i;
        data->color.dng_levels.dng_cblack[i] = 20 + i;
    }
    data->color.black = 100;
    data->color.maximum = 4095;
    data->color.dng_levels.dng_black = 200;
    data->color.dng_levels.dng_whitelevel[0] = 65535;

    // The leading :: is needed because the fetched int hides the helper function of the same name.
    const TLibdrumlin snapshot(data.get(), ::photometric(photometric));
    QCOMPARE(snapshot.isLinearDng(), linear);
    QCOMPARE(snapshot.black(), linear ? 200u : 100u);
    QCOMPARE(snapshot.whiteLevel(), linear ? 65535u : 4095u);
    QCOMPARE(snapshot.channelBlack()[3], linear ? 23u : 13u);
    QCOMPARE(snapshot.analogBalance()[0], linear ? 0.5f : 0.0f);
}

void tst_TLibdrumlin::missingPhotometricIsNotLinear() {
    const auto data = rawData({2, 1, 1.5, 0}, {}, 0x01040000);
    // Registering the message also makes the test fail if the warning does not arrive. The DNG
    // version is set, so only the absent photometric value keeps the snapshot from being linear.
    QTest::ignoreMessage(
        QtWarningMsg, "Missing Photometric Interpretation in metadata. Defaulting to false for Linear RAW.");
    const TLibdrumlin snapshot(data.get(), TExifToolMetadata(QVariantMap{}));
    QVERIFY(snapshot.isValid());
    QVERIFY(!snapshot.isLinearDng());
}

QTEST_GUILESS_MAIN(tst_TLibdrumlin)
#include "tst_tlibdrumlin.moc"
