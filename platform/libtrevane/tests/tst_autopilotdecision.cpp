/*
 * Table-driven tests for the step that turns an image's measurements into Autopilot's settings,
 * with no image and no engine involved. The measurements are plain structs filled in by hand: one
 * clean baseline, changed row by row. One test checks the proposal that decide() makes, another
 * checks how the sharpening strength grows with the blur width, and the last feeds the proposal on
 * to settings() and looks up values in the nested map that comes out.
 */
#include "autopilotdecision.h"

#include <QtTest>

#include <cmath>

using Measurements = AutoPilotDecision::Measurements;
// Lets a test column hold the struct in a QVariant. The macro specialises a Qt template, so it has
// to stay outside any namespace.
Q_DECLARE_METATYPE(Measurements)

namespace {

// A clean, sharp 2000 x 1500 photograph kept at its size, with the default blur levels. Rows
// that change the noise change both kinds alike unless they are about luminance noise.
Measurements clean() {
    // Fields not set here keep the struct's own defaults, and rows depend on that: no motion, not
    // raw, faces not looked for.
    Measurements m;
    m.lumaNoise = 1.0;
    m.chromaNoise = 1.0;
    m.blurWidthPx = 0.2;
    m.width = 2000;
    m.height = 1500;
    // "low" is left out, so a blur of level 0 is not sharpened unless a row asks for it.
    m.sharpenBlurs = {"medium", "high"};
    return m;
}

// Every call starts from a fresh baseline, so no row can affect another. The change is a template
// parameter so that lambdas with captures work too, as strengthFollowsBlur() needs.
template <typename Change> Measurements with(Change change) {
    Measurements m = clean();
    change(m);
    return m;
}

// The proposal's numbers are rounded to hundredths; this only absorbs binary fractions.
constexpr double kRounding = 1e-9;

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// which fills its table. Renaming one of a pair means renaming the other.
class tst_AutoPilotDecision : public QObject {
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void strengthFollowsBlur_data();
    void strengthFollowsBlur();
    void settings_data();
    void settings();
};

// The values of a row must follow the order and the exact types of the columns, so a whole number
// in a double column is written 1.0, not 1. Most rows sit on a threshold or just beside it.
void tst_AutoPilotDecision::decide_data() {
    QTest::addColumn<Measurements>("measured");
    QTest::addColumn<int>("noiseLevel");
    QTest::addColumn<int>("blurLevel");
    QTest::addColumn<bool>("lumaNoise");
    QTest::addColumn<bool>("denoise");
    // Separate from denoise: a severe level is still reported when the picture is too small to be
    // denoised.
    QTest::addColumn<bool>("severeNoise");
    QTest::addColumn<double>("strength"); // 0.2 + sigma / 25 in [0.2, 1]
    QTest::addColumn<bool>("sharpen");
    QTest::addColumn<double>("lensBlur"); // blur width / 4 px, at most 1
    QTest::addColumn<bool>("upscale");

    // clang-format off
    QTest::newRow("clean photo") << clean() << 0 << 0 << false << false << false << 0.24 << false << 0.05 << false;
    // The strength is worked out even when nothing is removed: 0.2 + 2.49 / 25 = 0.2996, rounded
    // to 0.3. The next row has the same strength, so only the denoise flag tells the two apart.
    QTest::newRow("noise below 2.5 kept")
        << with([](Measurements &m) { m.lumaNoise = m.chromaNoise = 2.49; }) << 0 << 0 << false << false << false << 0.3 << false << 0.05 << false;
    // Denoising starts at 2.5 but noise level 1 only at 4, so level 0 does not mean that denoising
    // is off.
    QTest::newRow("noise 2.5 removed")
        << with([](Measurements &m) { m.lumaNoise = m.chromaNoise = 2.5; }) << 0 << 0 << false << true << false << 0.3 << false << 0.05 << false;
    QTest::newRow("medium noise from 4")
        << with([](Measurements &m) { m.lumaNoise = m.chromaNoise = 4.0; }) << 1 << 0 << false << true << false << 0.36 << false << 0.05 << false;
    // With luminance noise at 5.0, colour noise of 2.9 still counts as mostly luminance and 3.0 no
    // longer does. The strength is 0.2 + 5 / 25 = 0.4 in both rows.
    QTest::newRow("mostly luminance noise")
        << with([](Measurements &m) { m.lumaNoise = 5.0; m.chromaNoise = 2.9; }) << 1 << 0 << true << true << false << 0.4 << false << 0.05 << false;
    QTest::newRow("colour noise too")
        << with([](Measurements &m) { m.lumaNoise = 5.0; m.chromaNoise = 3.0; }) << 1 << 0 << false << true << false << 0.4 << false << 0.05 << false;
    QTest::newRow("severe noise from 8")
        << with([](Measurements &m) { m.lumaNoise = m.chromaNoise = 8.0; }) << 2 << 0 << false << true << true << 0.52 << false << 0.05 << false;
    // 0.2 + 25 / 25 would be 1.2, so this row reaches the cap.
    QTest::newRow("strength at most 1")
        << with([](Measurements &m) { m.lumaNoise = m.chromaNoise = 25.0; }) << 2 << 0 << false << true << true << 1.0 << false << 0.05 << false;
    // Noise of 1.0 is far below 2.5, so the raw flag alone switches denoising on. This holds at
    // the kept size; the upscaled raw row further down expects none.
    QTest::newRow("raw always denoised")
        << with([](Measurements &m) { m.raw = true; }) << 0 << 0 << false << true << false << 0.24 << false << 0.05 << false;
    QTest::newRow("low blur not asked for")
        << with([](Measurements &m) { m.blurWidthPx = 0.49; }) << 0 << 0 << false << false << false << 0.24 << false << 0.12 << false;
    QTest::newRow("low blur asked for")
        << with([](Measurements &m) { m.blurWidthPx = 0.49; m.sharpenBlurs = {"low"}; }) << 0 << 0 << false << false << false << 0.24 << true << 0.12 << false;
    // 0.5 / 4 = 0.125 is a tie between two hundredths and has to round up to 0.13.
    QTest::newRow("medium blur from 0.5 px")
        << with([](Measurements &m) { m.blurWidthPx = 0.5; }) << 0 << 1 << false << false << false << 0.24 << true << 0.13 << false;
    QTest::newRow("high blur from 1.2 px")
        << with([](Measurements &m) { m.blurWidthPx = 1.2; }) << 0 << 2 << false << false << false << 0.24 << true << 0.3 << false;
    // An empty list turns sharpening off, while the blur level and the lens blur are still
    // reported.
    QTest::newRow("high blur not asked for")
        << with([](Measurements &m) { m.blurWidthPx = 1.2; m.sharpenBlurs = {}; }) << 0 << 2 << false << false << false << 0.24 << false << 0.3 << false;
    QTest::newRow("lens blur at most 1")
        << with([](Measurements &m) { m.blurWidthPx = 5.0; }) << 0 << 2 << false << false << false << 0.24 << true << 1.0 << false;
    // Motion raises the blur level by itself. The lens blur stays at 0.05 because it comes from
    // the blur width alone, 0.2 / 4.
    QTest::newRow("motion of 5 px is a high blur")
        << with([](Measurements &m) { m.motionLengthPx = 5.0; }) << 0 << 2 << false << false << false << 0.24 << true << 0.05 << false;
    QTest::newRow("motion of 2 px is a medium blur")
        << with([](Measurements &m) { m.motionLengthPx = 2.0; }) << 0 << 1 << false << false << false << 0.24 << true << 0.05 << false;
    // A length of 30 px is ignored altogether instead of being cut down to a limit, so the level
    // falls back to that of the blur width.
    QTest::newRow("motion beyond what is removed is no blur")
        << with([](Measurements &m) { m.motionLengthPx = 30.0; }) << 0 << 0 << false << false << false << 0.24 << false << 0.05 << false;
    // When enlarging, denoising and sharpening stay on only for the worst levels and a large
    // enough picture. This row and the next differ by one pixel of height, 1024 against 1023, and
    // that switches both off while the levels stay at 2.
    QTest::newRow("upscaled large, badly off")
        << with([](Measurements &m) { m.outputScale = 2; m.lumaNoise = m.chromaNoise = 10; m.blurWidthPx = 1.6; m.height = 1024; })
        << 2 << 2 << false << true << true << 0.6 << true << 0.4 << true;
    QTest::newRow("upscaled small, badly off")
        << with([](Measurements &m) { m.outputScale = 2; m.lumaNoise = m.chromaNoise = 10; m.blurWidthPx = 1.6; m.height = 1023; })
        << 2 << 2 << false << false << true << 0.6 << false << 0.4 << true;
    // The picture is large enough here, but level 1 is not bad enough to be treated before
    // enlarging.
    QTest::newRow("upscaled large, medium levels")
        << with([](Measurements &m) { m.outputScale = 2; m.lumaNoise = m.chromaNoise = 5; m.blurWidthPx = 0.8; })
        << 1 << 1 << false << false << false << 0.4 << false << 0.2 << true;
    QTest::newRow("upscaled raw, low noise")
        << with([](Measurements &m) { m.outputScale = 2; m.raw = true; }) << 0 << 0 << false << false << false << 0.24 << false << 0.05 << true;
    // The upscale flag is also set for a scale of 0.5, so it stands for either change of size. The
    // limits for enlarging do not apply: level 1 is treated even at 100 x 80.
    QTest::newRow("downscaled keeps levels")
        << with([](Measurements &m) { m.outputScale = 0.5; m.lumaNoise = m.chromaNoise = 5; m.blurWidthPx = 0.8; m.width = 100; m.height = 80; })
        << 1 << 1 << false << true << false << 0.4 << true << 0.2 << true;
    // clang-format on
}

// A failed check ends the current row only, and the remaining rows still run. sharpenStrength is
// not compared here, since strengthFollowsBlur() covers it.
void tst_AutoPilotDecision::decide() {
    QFETCH(Measurements, measured);
    QFETCH(int, noiseLevel);
    QFETCH(int, blurLevel);
    QFETCH(bool, lumaNoise);
    QFETCH(bool, denoise);
    QFETCH(bool, severeNoise);
    QFETCH(double, strength);
    QFETCH(bool, sharpen);
    QFETCH(double, lensBlur);
    QFETCH(bool, upscale);
    const AutoPilotDecision::Proposal p = AutoPilotDecision::decide(measured);
    QCOMPARE(p.noiseLevel, noiseLevel);
    QCOMPARE(p.blurLevel, blurLevel);
    QCOMPARE(p.lumaNoise, lumaNoise);
    QCOMPARE(p.denoise, denoise);
    QCOMPARE(p.severeNoise, severeNoise);
    QVERIFY2(std::abs(p.denoiseStrength - strength) < kRounding,
             qPrintable(QString::number(p.denoiseStrength)));
    QCOMPARE(p.sharpen, sharpen);
    QVERIFY2(std::abs(p.lensBlur - lensBlur) < kRounding, qPrintable(QString::number(p.lensBlur)));
    QCOMPARE(p.upscale, upscale);
    // The raw flag must pass through unchanged, so the input serves as the expected value and
    // needs no column.
    QCOMPARE(p.raw, measured.raw);
}

void tst_AutoPilotDecision::strengthFollowsBlur_data() {
    QTest::addColumn<double>("widthPx");
    QTest::addColumn<double>("strength"); // 0.5 restores in full
    QTest::newRow("sharp") << 0.0 << 0.0;
    QTest::newRow("what a sharp photograph may measure") << 0.4 << 0.0;
    QTest::newRow("half sure") << 0.55 << 0.25;
    QTest::newRow("sure") << 0.7 << 0.5;
    QTest::newRow("wide") << 2.5 << 0.5;
}

void tst_AutoPilotDecision::strengthFollowsBlur() {
    QFETCH(double, widthPx);
    QFETCH(double, strength);
    const AutoPilotDecision::Proposal p =
        AutoPilotDecision::decide(with([&](Measurements &m) { m.blurWidthPx = widthPx; }));
    // An absolute tolerance, because the relative one in QCOMPARE is of no use where 0.0 is
    // expected.
    QVERIFY2(std::abs(p.sharpenStrength - strength) < kRounding,
             qPrintable(QString::number(p.sharpenStrength)));
}

// A row lists only the keys it is about; other keys in the result go unchecked.
void tst_AutoPilotDecision::settings_data() {
    QTest::addColumn<Measurements>("measured");
    QTest::addColumn<QVariantMap>("enhance");  // the caller's Enhance category
    QTest::addColumn<QVariantMap>("expected"); // "Category/key" or "Category/params/key" -> value

    // A known model without parameters, for rows in which the Enhance category plays no part.
    const QVariantMap standard{{"model", "Standard"}, {"params", QVariantMap{}}};
    // Colour noise stays at 1.0, so this is mostly luminance noise, which selects "Low Light".
    // param1 is the strength, 0.2 + 5 / 25.
    QTest::newRow("noisy photo") << with([](Measurements &m) {
        m.lumaNoise = 5;
    }) << standard << QVariantMap{{"Denoise/enabled", true},      {"Denoise/model", "Low Light"},
                                  {"Denoise/params/param1", 0.4}, {"Denoise/params/param2", 0.2},
                                  {"Denoise/params/auto", true},  {"RAW/enabled", false},
                                  {"RAW/model", "RAW"},           {"RAW/params/auto", false}};
    // For a raw image the RAW category does the denoising and Denoise is disabled, though its
    // model is still filled in. param1 is 0.2 + 10 / 25 = 0.6.
    QTest::newRow("severely noisy raw") << with([](Measurements &m) {
        m.raw = true;
        m.lumaNoise = 10;
    }) << standard << QVariantMap{{"Denoise/enabled", false},        {"Denoise/model", "Severe Noise"},
                                  {"Denoise/params/auto", false},    {"RAW/enabled", true},
                                  {"RAW/model", "RAW Strong"},       {"RAW/params/param1", 0.6},
                                  {"RAW/params/param1_strong", 0.8}, {"RAW/params/param2_strong", 0.2},
                                  {"RAW/params/auto", true}};
    // 0.2 + 22 / 25 = 1.08, so both strengths have to be held at 1.
    QTest::newRow("strong strength at most 1") << with([](Measurements &m) {
        m.raw = true;
        m.lumaNoise = 22;
    }) << standard << QVariantMap{{"RAW/params/param1", 1.0}, {"RAW/params/param1_strong", 1.0}};
    // Soft photographs get the restoring model, its width and a full strength from Autopilot.
    QTest::newRow("lens blur") << with([](Measurements &m) {
        m.blurWidthPx = 1.2;
    }) << standard << QVariantMap{{"Sharpen/enabled", true},        {"Sharpen/model", "Sharpen Motionblur"},
                                  {"Sharpen/params/lensblur", 0.3}, {"Sharpen/params/motionblur", 0.0},
                                  {"Sharpen/params/param2", 0.5},   {"Sharpen/params/param1", 0.01},
                                  {"Sharpen/params/mask", false}};
    // The blur width is the same as in the row above, yet lensblur is now 0: found motion takes
    // the place of the lens blur. 10 px becomes 0.5 and 45 degrees becomes 0.25.
    QTest::newRow("motion blur") << with([](Measurements &m) {
        m.blurWidthPx = 1.2;
        m.motionLengthPx = 10;
        m.motionAngleDeg = 45;
    }) << standard << QVariantMap{{"Sharpen/enabled", true},          {"Sharpen/model", "Sharpen Motionblur"},
                                  {"Sharpen/params/motionblur", 0.5}, {"Sharpen/params/angle", 0.25},
                                  {"Sharpen/params/lensblur", 0.0},   {"Sharpen/params/param1", 0.2},
                                  {"Sharpen/params/param2", 0.7}};
    QTest::newRow("two faces") << with([](Measurements &m) { m.faceCount = 2; }) << standard
                               << QVariantMap{{"Face Recovery/enabled", true},
                                              {"Face Recovery/model", "Face Standard"},
                                              {"Face Recovery/params/param1", 0.6},
                                              {"Face Recovery/params/selectedFaces", QVariantList{0, 1}}};
    // An empty list says that the search found nobody. The next row expects an invalid QVariant
    // instead, so that "not looked for" stays distinguishable.
    QTest::newRow("no face found") << with([](Measurements &m) { m.faceCount = 0; }) << standard
                                   << QVariantMap{{"Face Recovery/enabled", false},
                                                  {"Face Recovery/params/selectedFaces", QVariantList{}}};
    QTest::newRow("faces not looked for")
        << clean() << standard
        << QVariantMap{{"Face Recovery/enabled", false}, {"Face Recovery/params/selectedFaces", QVariant()}};
    QTest::newRow("upscaling keeps the model and parameters")
        << with([](Measurements &m) { m.outputScale = 2; })
        << QVariantMap{{"model", "CGI"}, {"params", QVariantMap{{"scale", 2}}}}
        << QVariantMap{{"Enhance/enabled", true},
                       {"Enhance/model", "CGI"},
                       {"Enhance/params/scale", 2},
                       {"Enhance/params/updated", false}};
    // A model name that is not known falls back to "Standard", and the missing "params" entry must
    // be tolerated.
    QTest::newRow("unknown model") << clean() << QVariantMap{{"model", "Nonesuch"}}
                                   << QVariantMap{{"Enhance/enabled", false},
                                                  {"Enhance/model", "Standard"},
                                                  {"Enhance/params/updated", false}};
}

void tst_AutoPilotDecision::settings() {
    QFETCH(Measurements, measured);
    QFETCH(QVariantMap, enhance);
    QFETCH(QVariantMap, expected);
    const QVariantMap settings = AutoPilotDecision::settings(AutoPilotDecision::decide(measured), enhance);
    // QMap returns its keys sorted, so the list must be in alphabetical order. It also proves that
    // all five categories are present, even the disabled ones, and no others.
    QCOMPARE(settings.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QCOMPARE(it.value().toMap().value("category").toString(), it.key());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QStringList path = it.key().split('/');
        QVariant actual = settings;
        // Descends one map per path part. A missing key gives an invalid QVariant, which is what
        // the row for faces not looked for compares with.
        for (const QString &key : path)
            actual = actual.toMap().value(key);
        // The type of the expected value picks the comparison: computed doubles get the tolerance,
        // everything else must be equal.
        if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(std::abs(actual.toDouble() - it.value().toDouble()) < kRounding, qPrintable(it.key()));
        else
            QVERIFY2(actual == it.value(), qPrintable(it.key() + ": " + actual.toString()));
    }
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_AutoPilotDecision)
#include "tst_autopilotdecision.moc"
