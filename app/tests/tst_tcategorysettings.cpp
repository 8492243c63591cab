/*
 * Checks one category's settings (category, model, parameters and an on/off flag) through
 * table-driven Qt tests. The _data methods fill rows, and the test method of the same name runs
 * once per row, fetching the columns by name. Comparison tests pit a TCategorySettings object
 * against a plain map. Editing tests check both the returned "something changed" flag and the
 * state left behind. No settings object is shared between rows; the one shared member is a script
 * engine whose arrays stand in for values coming from QML.
 */
#include "tcategorysettings.h"

#include <QJSEngine>
#include <QtTest>

namespace {

// Builds the four-key shape that convertToMap(), denoiseToRaw() and rawToDenoise() are compared
// with. The comparisons are exact, so an extra or missing key on either side fails the test.
QVariantMap categoryMap(const QString &category, const QString &model, const QVariantMap &params,
                        bool enabled) {
    return {{"category", category}, {"model", model}, {"params", params}, {"enabled", enabled}};
}

} // namespace

class tst_TCategorySettings : public QObject {
    Q_OBJECT
private slots:
    void valuesAreEqual_data();
    void valuesAreEqual();
    void compareParams_data();
    void compareParams();
    void compareParamsWarnsOfUnknownKeys();
    void enhanceConstraints_data();
    void enhanceConstraints();
    void translation_data();
    void translation();
    void setParamEnabled();
    void setParamValues_data();
    void setParamValues();
    void setParamScriptArrayTwiceIsNoChange();
    void setParams_data();
    void setParams();

private:
    QJSEngine m_engine; // owns the script values of the test tables
};

void tst_TCategorySettings::valuesAreEqual_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<bool>("equal");
    // In doubles 0.51 - 0.5 comes out slightly above 0.01, so a bare "difference <= 0.01" would
    // reject this pair. The row pins that a gap of one hundredth still counts as equal, and "0.51
    // and 0.5" pins the same for the opposite sign.
    QTest::newRow("0.5 and 0.51") << QVariant(0.5) << QVariant(0.51) << true;
    QTest::newRow("0.5 and 0.52") << QVariant(0.5) << QVariant(0.52) << false;
    // The gap is 0.018 and the values lie on either side of zero, yet they count as equal, while
    // the 0.02 gap between 0.5 and 0.52 does not. The cut-off therefore lies above a plain
    // hundredth.
    QTest::newRow("-0.009 and 0.009") << QVariant(-0.009) << QVariant(0.009) << true;
    QTest::newRow("0.51 and 0.5") << QVariant(0.51) << QVariant(0.5) << true;
    // The type of the stored value decides whether the tolerance applies: a stored int is compared
    // exactly, so 1.001 differs from 1 although the gap is tiny. A stored double accepts an int of
    // the same value, as 2.0 and 2 show. Swapping the arguments can thus change the answer.
    QTest::newRow("stored int 1 and 1.001") << QVariant(1) << QVariant(1.001) << false;
    QTest::newRow("stored int 1 and int 1") << QVariant(1) << QVariant(1) << true;
    QTest::newRow("stored double and int") << QVariant(2.0) << QVariant(2) << true;
    QTest::newRow("texts") << QVariant("Low Light") << QVariant("Low Light") << true;
    QTest::newRow("texts differ") << QVariant("Low Light") << QVariant("low light") << false;
    // An invalid variant is not read as zero, so a parameter that is absent differs from one set
    // to 0.
    QTest::newRow("absent and 0") << QVariant() << QVariant(0) << false;
    QTest::newRow("lists") << QVariant(QVariantList{0, 2}) << QVariant(QVariantList{0, 2}) << true;
}

void tst_TCategorySettings::valuesAreEqual() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, other);
    QFETCH(bool, equal);
    QCOMPARE(TCategorySettings::valuesAreEqual(stored, other), equal);
}

// Every row holds the map the settings are built from, the map they are compared with and the
// expected answer. The comparison is not symmetric, so several rows come in swapped pairs.
void tst_TCategorySettings::compareParams_data() {
    QTest::addColumn<QVariantMap>("own"); // category map of this side
    QTest::addColumn<QVariantMap>("other");
    QTest::addColumn<bool>("equal");

    const QVariantMap on = categoryMap("Denoise", "Low Light", {{"param1", 0.5}}, true);
    QTest::newRow("identical") << on << on << true;
    // When both sides are off, model and parameters have no say: Low Light at 0.5 equals Severe
    // Noise at 0.9. The category still counts, as the next row shows.
    QTest::newRow("two disabled, other models and params")
        << categoryMap("Denoise", "Low Light", {{"param1", 0.5}}, false)
        << categoryMap("Denoise", "Severe Noise", {{"param1", 0.9}}, false) << true;
    QTest::newRow("two disabled, other category") << categoryMap("Denoise", "Low Light", {}, false)
                                                  << categoryMap("RAW", "Low Light", {}, false) << false;
    QTest::newRow("enabled against disabled")
        << on << categoryMap("Denoise", "Low Light", {{"param1", 0.5}}, false) << false;
    QTest::newRow("disabled against enabled")
        << categoryMap("Denoise", "Low Light", {{"param1", 0.5}}, false) << on << false;
    QTest::newRow("other model") << on << categoryMap("Denoise", "Severe Noise", {{"param1", 0.5}}, true)
                                 << false;
    QTest::newRow("within a hundredth")
        << on << categoryMap("Denoise", "Low Light", {{"param1", 0.51}}, true) << true;
    QTest::newRow("two hundredths apart")
        << on << categoryMap("Denoise", "Low Light", {{"param1", 0.52}}, true) << false;
    // Only parameters named by the other map are looked up. The extra param2 on this side goes
    // unnoticed, but with the two maps swapped param2 is missing here and the result is false.
    QTest::newRow("parameter only on this side")
        << categoryMap("Denoise", "Low Light", {{"param1", 0.5}, {"param2", 1}}, true) << on << true;
    QTest::newRow("parameter only on the other side")
        << on << categoryMap("Denoise", "Low Light", {{"param1", 0.5}, {"param2", 1}}, true) << false;
    // A key missing from the other map is not compared, so an empty map matches even settings that
    // are on. A "params" entry that is not a map likewise leaves nothing to compare.
    QTest::newRow("empty other map") << on << QVariantMap() << true;
    QTest::newRow("params not a map") << on << QVariantMap{{"params", 3}} << true;

    // The Enhance size rule: a limit of the reference clamps both requests alike.
    const auto enhance = [](const QVariantMap &params) {
        return categoryMap("Enhance", "Standard", params, true);
    };
    // The reference already has the maximum width of 32000, so asking for scale 3.0 instead of 2.0
    // would give no larger image and counts as equal. One pixel less, 31999, and the same request
    // is a real difference.
    QTest::newRow("scale above a reference at the width maximum")
        << enhance({{"mode", "scale"}, {"scale", 3.0}})
        << enhance({{"mode", "scale"}, {"scale", 2.0}, {"width", 32000}, {"height", 20000}}) << true;
    QTest::newRow("scale above a reference one pixel below the maximum")
        << enhance({{"mode", "scale"}, {"scale", 3.0}})
        << enhance({{"mode", "scale"}, {"scale", 2.0}, {"width", 31999}, {"height", 20000}}) << false;
    QTest::newRow("width above a reference at the width maximum")
        << enhance({{"mode", "width"}, {"width", 40000.0}})
        << enhance({{"mode", "width"}, {"width", 32000.0}}) << true;
    // The lower limit works the same way: 0.3 against a reference at 0.5 is equal, because both
    // end at the minimum. Against 0.51 the reference is not at the limit, so 0.3 differs.
    QTest::newRow("scale below a reference at the 0.5 minimum")
        << enhance({{"mode", "scale"}, {"scale", 0.3}}) << enhance({{"mode", "scale"}, {"scale", 0.5}})
        << true;
    QTest::newRow("scale below a reference above the minimum")
        << enhance({{"mode", "scale"}, {"scale", 0.3}}) << enhance({{"mode", "scale"}, {"scale", 0.51}})
        << false;
    // The reference has no scale, which isEnhanceConstrainedByMin() reports as being at the
    // minimum. A smaller width, 1000 against 2000, is therefore accepted as equal even though the
    // mode is "width".
    QTest::newRow("reference without scale counts at the minimum")
        << enhance({{"mode", "width"}, {"width", 1000.0}}) << enhance({{"mode", "width"}, {"width", 2000.0}})
        << true;
    // Being at a limit excuses a different size, not a different mode. Here the reference is at
    // neither limit and the scales agree, so the mode alone makes the difference.
    QTest::newRow("other mode") << enhance({{"mode", "scale"}, {"scale", 2.0}})
                                << enhance({{"mode", "width"}, {"scale", 2.0}}) << false;
    // The scales and the width of 32000 come from the first Enhance row. With the category Sharpen
    // no limit applies, and 3.0 against 2.0 is simply different.
    QTest::newRow("same rule outside Enhance")
        << categoryMap("Sharpen", "Standard", {{"mode", "scale"}, {"scale", 3.0}}, true)
        << categoryMap("Sharpen", "Standard", {{"mode", "scale"}, {"scale", 2.0}, {"width", 32000}}, true)
        << false;
}

void tst_TCategorySettings::compareParams() {
    QFETCH(QVariantMap, own);
    QFETCH(QVariantMap, other);
    QFETCH(bool, equal);
    const TCategorySettings settings(own["category"].toString(), own["model"].toString(),
                                     own["params"].toMap(), own["enabled"].toBool());
    QCOMPARE(settings.compareParams(other), equal);
    // The map must come back exactly as it went into the constructor, including the parameters and
    // flag of settings that are off.
    QCOMPARE(settings.convertToMap(), own);
}

void tst_TCategorySettings::compareParamsWarnsOfUnknownKeys() {
    const TCategorySettings settings("Sharpen", "Standard", {{"param1", 1}}, true);
    // The expected message must be registered before the call that prints it, and the test fails
    // if it does not appear. The two spaces are part of the text: one ends the literal, the other
    // is added by Qt's debug stream.
    QTest::ignoreMessage(QtWarningMsg, "Ignoring param in compareParams:  \"autoPilot\"");
    QVariantMap other = settings.convertToMap();
    // A category has no "autoPilot" of its own. The key earns a warning but does not count as a
    // difference, so the comparison still returns true.
    other.insert("autoPilot", 3);
    QVERIFY(settings.compareParams(other));
}

// Both limits are inclusive: 32000 is at the maximum and 31999 is not, 0.5 is at the minimum and
// 0.51 is not. Width or height alone is enough to reach the maximum.
void tst_TCategorySettings::enhanceConstraints_data() {
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("atMax");
    QTest::addColumn<bool>("atMin");
    QTest::newRow("width 32000") << QVariantMap{{"width", 32000}, {"scale", 1.0}} << true << false;
    QTest::newRow("width 31999") << QVariantMap{{"width", 31999}, {"scale", 1.0}} << false << false;
    QTest::newRow("height 32000 as double")
        << QVariantMap{{"height", 32000.0}, {"scale", 1.0}} << true << false;
    QTest::newRow("height above the maximum")
        << QVariantMap{{"height", 40000}, {"scale", 1.0}} << true << false;
    QTest::newRow("scale 0.5") << QVariantMap{{"scale", 0.5}} << false << true;
    QTest::newRow("scale 0.51") << QVariantMap{{"scale", 0.51}} << false << false;
    // Without a "scale" the map counts as being at the minimum, even when it asks for a width.
    // Callers that pass width-only parameters get true here.
    QTest::newRow("scale missing") << QVariantMap{{"width", 1000}} << false << true;
}

void tst_TCategorySettings::enhanceConstraints() {
    QFETCH(QVariantMap, params);
    QFETCH(bool, atMax);
    QFETCH(bool, atMin);
    QCOMPARE(TCategorySettings::isEnhanceConstrainedByMax(params), atMax);
    QCOMPARE(TCategorySettings::isEnhanceConstrainedByMin(params), atMin);
}

// The tables are not inverses of each other. Severe Noise and Standard both become RAW Strong, and
// RAW Strong goes back to Severe Noise, so a round trip of Standard ends at another model.
void tst_TCategorySettings::translation_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("toRaw"); // denoiseToRaw, else rawToDenoise
    QTest::addColumn<QString>("expectedCategory");
    QTest::addColumn<QString>("expectedModel");
    QTest::newRow("Low Light to RAW") << "Denoise"
                                      << "Low Light" << true << "RAW"
                                      << "RAW";
    QTest::newRow("Severe Noise to RAW Strong") << "Denoise"
                                                << "Severe Noise" << true << "RAW"
                                                << "RAW Strong";
    QTest::newRow("Standard to RAW Strong") << "Denoise"
                                            << "Standard" << true << "RAW"
                                            << "RAW Strong";
    QTest::newRow("RAW to Low Light") << "RAW"
                                      << "RAW" << false << "Denoise"
                                      << "Low Light";
    QTest::newRow("RAW Strong to Severe Noise") << "RAW"
                                                << "RAW Strong" << false << "Denoise"
                                                << "Severe Noise";
    QTest::newRow("Linear RAW to Severe Noise") << "RAW"
                                                << "Linear RAW" << false << "Denoise"
                                                << "Severe Noise";
    // Each translation touches only its own source category: Sharpen passes through both, RAW
    // passes through denoiseToRaw() and Denoise through rawToDenoise(), in each case with the
    // model unchanged.
    QTest::newRow("Sharpen to RAW unchanged") << "Sharpen"
                                              << "Standard" << true << "Sharpen"
                                              << "Standard";
    QTest::newRow("Sharpen to Denoise unchanged") << "Sharpen"
                                                  << "Standard" << false << "Sharpen"
                                                  << "Standard";
    QTest::newRow("RAW to RAW unchanged") << "RAW"
                                          << "RAW" << true << "RAW"
                                          << "RAW";
    QTest::newRow("Denoise to Denoise unchanged") << "Denoise"
                                                  << "Low Light" << false << "Denoise"
                                                  << "Low Light";
}

void tst_TCategorySettings::translation() {
    QFETCH(QString, category);
    QFETCH(QString, model);
    QFETCH(bool, toRaw);
    QFETCH(QString, expectedCategory);
    QFETCH(QString, expectedModel);
    const QVariantMap params{{"param1", 0.25}, {"auto", true}};
    // Runs each row switched off and on, because the translation may change only category and
    // model. The parameters and the enabled flag must arrive untouched.
    for (const bool enabled : {false, true}) {
        const TCategorySettings settings(category, model, params, enabled);
        const QVariantMap translated = toRaw ? settings.denoiseToRaw() : settings.rawToDenoise();
        QCOMPARE(translated, categoryMap(expectedCategory, expectedModel, params, enabled));
    }
}

// The name "enabled" is routed to the on/off flag and must not appear among the parameters. The
// return value reports a change, so setting true on settings that are already on gives false.
void tst_TCategorySettings::setParamEnabled() {
    TCategorySettings settings("Sharpen", "Standard", {{"param1", 1}}, true);
    QVERIFY(!settings.setParam("enabled", true));
    QCOMPARE(settings.params(), (QVariantMap{{"param1", 1}}));
    QVERIFY(settings.setParam("enabled", false));
    QVERIFY(!settings.isEnabled());
    QCOMPARE(settings.params(), (QVariantMap{{"param1", 1}}));
}

void tst_TCategorySettings::setParamValues_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    // A script array belongs to an engine, so it is built with the member engine, which outlives
    // the table rows that hold it.
    QJSValue faces = m_engine.newArray(2);
    faces.setProperty(0, 0);
    faces.setProperty(1, 2);
    QTest::newRow("script array becomes a list")
        << QVariant::fromValue(faces) << QVariant(QVariantList{0, 2});
    QTest::newRow("script text stays text")
        << QVariant::fromValue(QJSValue("Standard")) << QVariant("Standard");
    QTest::newRow("script number") << QVariant::fromValue(QJSValue(1.5)) << QVariant(1.5);
    QTest::newRow("text stays text") << QVariant("Standard") << QVariant("Standard");
    QTest::newRow("number") << QVariant(1.5) << QVariant(1.5);
    QTest::newRow("plain list") << QVariant(QVariantList{1, 3}) << QVariant(QVariantList{1, 3});
    // Only script values are converted. A QStringList keeps its own type instead of becoming a
    // QVariantList, which the type check in setParamValues() would catch.
    QTest::newRow("string list stays a string list")
        << QVariant(QStringList{"a", "b"}) << QVariant(QStringList{"a", "b"});
    QTest::newRow("map") << QVariant(QVariantMap{{"x", 1}}) << QVariant(QVariantMap{{"x", 1}});
}

void tst_TCategorySettings::setParamValues() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    TCategorySettings settings("Face Recovery", "Standard", {}, false);
    QVERIFY(settings.setParam("selectedFaces", value));
    const QVariant result = settings.params().value("selectedFaces");
    // The type is checked on its own because QVariant's equality treats an int and a double of the
    // same value as equal, which would hide a changed type.
    QCOMPARE(result.metaType(), stored.metaType());
    QCOMPARE(result, stored);
}

// The array is stored as a plain list, so a new value has to be converted before it is compared
// with the old one. Otherwise setting the same array again would be reported as a change each
// time.
void tst_TCategorySettings::setParamScriptArrayTwiceIsNoChange() {
    const QJSValue faces = m_engine.evaluate("[1, 4]");
    QVERIFY(faces.isArray());
    TCategorySettings settings("Face Recovery", "Standard", {}, true);
    QVERIFY(settings.setParam("selectedFaces", QVariant::fromValue(faces)));
    QVERIFY(!settings.setParam("selectedFaces", QVariant::fromValue(faces)));
    QVERIFY(!settings.setParam("selectedFaces", QVariantList{1, 4}));
}

void tst_TCategorySettings::setParams_data() {
    QTest::addColumn<QVariantMap>("input");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QVariantMap>("result");
    // The settings start as: Denoise, Low Light, {param1: 1, param2: 2}, disabled.
    const QVariantMap start = categoryMap("Denoise", "Low Light", {{"param1", 1}, {"param2", 2}}, false);
    QTest::newRow("the same full map") << start << false << start;
    // The given parameters are merged into the stored ones rather than replacing them: param1
    // becomes 5 while param2 stays 2.
    QTest::newRow("partial params merge")
        << QVariantMap{{"params", QVariantMap{{"param1", 5}}}} << true
        << categoryMap("Denoise", "Low Light", {{"param1", 5}, {"param2", 2}}, false);
    // A key other than category, model, params and enabled is taken as a parameter, so {"param1":
    // 5} has the same effect as the nested form above.
    QTest::newRow("flat parameter") << QVariantMap{{"param1", 5}} << true
                                    << categoryMap("Denoise", "Low Light", {{"param1", 5}, {"param2", 2}},
                                                   false);
    QTest::newRow("the same flat value") << QVariantMap{{"param2", 2}} << false << start;
    QTest::newRow("new parameter") << QVariantMap{{"param3", "x"}} << true
                                   << categoryMap("Denoise", "Low Light",
                                                  {{"param1", 1}, {"param2", 2}, {"param3", "x"}}, false);
    QTest::newRow("model and enabled")
        << QVariantMap{{"model", "Severe Noise"}, {"enabled", true}} << true
        << categoryMap("Denoise", "Severe Noise", {{"param1", 1}, {"param2", 2}}, true);
    QTest::newRow("category") << QVariantMap{{"category", "RAW"}} << true
                              << categoryMap("RAW", "Low Light", {{"param1", 1}, {"param2", 2}}, false);
    // A "params" value that is not a map is dropped without a change and is not stored as a
    // parameter called "params".
    QTest::newRow("params not a map") << QVariantMap{{"params", 3}} << false << start;
    // The value 1.001 replaces the stored 1 and counts as a change; setParams() does not round
    // small steps away.
    QTest::newRow("exact comparison")
        << QVariantMap{{"param1", 1.001}} << true
        << categoryMap("Denoise", "Low Light", {{"param1", 1.001}, {"param2", 2}}, false);
}

void tst_TCategorySettings::setParams() {
    QFETCH(QVariantMap, input);
    QFETCH(bool, changed);
    QFETCH(QVariantMap, result);
    // These starting values must stay the same as `start` in setParams_data(), since the unchanged
    // rows expect exactly that map back.
    TCategorySettings settings("Denoise", "Low Light", {{"param1", 1}, {"param2", 2}}, false);
    QCOMPARE(settings.setParams(input), changed);
    QCOMPARE(settings.convertToMap(), result);
}

QTEST_GUILESS_MAIN(tst_TCategorySettings)
#include "tst_tcategorysettings.moc"
