/*
 * Pins how TImageSettings combines an image's own category settings with a proposal from the
 * Autopilot. Most tests start from freshImage(), optionally edit it through the setters, pass in
 * proposal() or a variant of it, and compare whole category maps afterwards. The central split is
 * whether the image was edited before the proposal arrived: an untouched image takes the proposal
 * over, an edited one keeps its edits apart from a few reconciled values. The remaining tests
 * cover change reporting, copying a category to another image under a conversion strategy,
 * comparison with a controls map, and the suffix for file names. Each test builds its own settings
 * object, so their order does not matter.
 */
#include "timagesettings.h"

#include <QtTest>

namespace {

// Builds the same four keys that convertToMap() returns, so one QCOMPARE covers name, model,
// params and flag together. It also serves as input for proposals and controls.
QVariantMap categoryMap(const QString &category, const QString &model, const QVariantMap &params,
                        bool enabled) {
    return {{"category", category}, {"model", model}, {"params", params}, {"enabled", enabled}};
}

/// An image with the five categories as loading gives them: all disabled, first models.
TImageSettings freshImage() {
    TImageSettings settings;
    // Filling categories this way with the flag off does not count as an edit: a proposal set
    // right afterwards is still applied in full.
    settings.initializeCategory("Denoise", "Low Light", {{"auto", true}, {"param1", 0.5}}, false);
    settings.initializeCategory("Enhance", "Standard", {{"mode", "scale"}, {"scale", 1.0}}, false);
    settings.initializeCategory("Face Recovery", "Standard", {{"param1", 0.5}}, false);
    settings.initializeCategory("RAW", "RAW", {{"auto", true}, {"param1", 0.5}}, false);
    settings.initializeCategory("Sharpen", "Standard", {{"param1", 0.5}}, false);
    settings.initializeSubject("Auto");
    return settings;
}

/// A proposal of the engine's Autopilot for every category of freshImage().
QVariantMap proposal() {
    // The values differ from freshImage() on purpose, so a test can tell which side won. Denoise
    // changes model and goes from 0.5 to 0.8, Enhance scales by 2.0 instead of 1.0, and RAW
    // changes its model but stays off. Face Recovery carries its faces beside "params", not inside
    // it.
    return {{"Denoise", categoryMap("Denoise", "Severe Noise", {{"param1", 0.8}}, true)},
            {"Enhance", categoryMap("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}}, true)},
            {"Face Recovery", QVariantMap{{"category", "Face Recovery"},
                                          {"model", "Standard"},
                                          {"enabled", true},
                                          {"params", QVariantMap{{"param1", 0.4}}},
                                          {"selectedFaces", QVariantList{0, 1}}}},
            {"RAW", categoryMap("RAW", "RAW Strong", {{"param1", 0.7}}, false)},
            {"Sharpen", categoryMap("Sharpen", "Standard", {{"param1", 0.3}}, true)}};
}

// value() yields a default category for a missing name and inserts nothing. A missing category
// therefore looks like an empty, disabled one here; tests that care about the difference check
// contains() or keys() as well.
QVariantMap mapOf(const TImageSettings &settings, const QString &category) {
    return settings.categories().value(category).convertToMap();
}

} // namespace

// Qt Test calls the private slots in order of declaration and runs a slot once for each row of the
// slot with the same name plus "_data".
class tst_TImageSettings : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void controlsMapTakesCategoriesAndSubject();
    void subjectSettingsTakeOnlyKnownKeys();
    void autopilotOnUntouchedImageAppliesProposal();
    void autopilotOnEditedImageKeepsEdits();
    void autopilotFacesFollowOnlyTheFirstProposal();
    void applyWithoutProposalTurnsEverythingOff();
    void modifiedFromAutopilot();
    void linearRawReconciliation_data();
    void linearRawReconciliation();
    void reconciliationCreatesMissingEntries();
    void visibility();
    void forCategory_data();
    void forCategory();
    void forCategoryIgnoresLinearRawWithoutProposal();
    void doParamsMatch();
    void filterNames_data();
    void filterNames();
};

void tst_TImageSettings::defaults() {
    const TImageSettings settings;
    // A new object counts as Processing, which is 1, and not as Off, which is 0.
    QCOMPARE(settings.autoPilotStatus(), TImageSettings::Processing);
    QVERIFY(settings.categories().isEmpty());
    QVERIFY(!settings.isAutopilotCalculated());
    // An invalid QVariant means that no selection was stored, which differs from a stored empty
    // list.
    QVERIFY(!settings.getSelectedFaces().isValid());
    QCOMPARE(TImageSettings::COMPARABLE_FILTERS,
             (QStringList{"Denoise", "RAW", "Sharpen", "Enhance", "Face Recovery"}));
    // The numbers themselves are pinned: adding an enumerator in front of or between these would
    // shift them and fail here.
    QCOMPARE(int(TImageSettings::Off), 0);
    QCOMPARE(int(TImageSettings::Processing), 1);
    QCOMPARE(int(TImageSettings::Manual), 2);
    QCOMPARE(int(TImageSettings::On), 3);

    TImageSettings subject;
    subject.initializeSubject("Person");
    // Only the model comes from the argument; the other four keys are filled with defaults. They
    // are also the keys a later setSubjectSettings() accepts.
    QCOMPARE(subject.getSubjectSettings(), (QVariantMap{{"model", "Person"},
                                                        {"sensitivity", 0.5},
                                                        {"feathering", 0.2},
                                                        {"strokes", QVariantList()},
                                                        {"originalSubjectPath", ""}}));
}

void tst_TImageSettings::controlsMapTakesCategoriesAndSubject() {
    TImageSettings settings = freshImage();
    // Taken before the call to show that the "autoPilotSettings" entry of the controls map leaves
    // the stored proposal alone.
    const QVariantMap before = settings.autopilotSettings();
    const QVariantMap controls{
        {"autoPilot", 3},
        {"autoPilotSettings", QVariantMap{{"Sharpen", categoryMap("Sharpen", "X", {}, true)}}},
        {"subjectSettings", QVariantMap{{"sensitivity", 0.7}}},
        {"Sharpen", QVariantMap{{"enabled", true}}}};
    // True means that something changed: Sharpen goes from off to on and the sensitivity from 0.5
    // to 0.7.
    QVERIFY(settings.setParams(controls));
    QVERIFY(settings.isEnabled("Sharpen"));
    QCOMPARE(settings.getSubjectSettings().value("sensitivity"), QVariant(0.7));
    QCOMPARE(settings.autopilotSettings(), before);
    // "autoPilot" is taken as a category name: an empty, disabled one, and no change.
    QVERIFY(settings.categories().contains("autoPilot"));
    QCOMPARE(mapOf(settings, "autoPilot"), categoryMap("", "", {}, false));
    QVERIFY(!settings.setParams(QVariantMap{{"autoPilot", 0}}));
    // The same map a second time finds each value already in place, so the result is false.
    QVERIFY(!settings.setParams(controls));
}

void tst_TImageSettings::subjectSettingsTakeOnlyKnownKeys() {
    TImageSettings uninitialised;
    // Without initializeSubject() there are no keys yet, so even a name that is valid later is
    // refused and nothing is added.
    QVERIFY(!uninitialised.setSubjectSettings({{"sensitivity", 0.9}}));
    QVERIFY(uninitialised.getSubjectSettings().isEmpty());

    TImageSettings settings = freshImage();
    QVERIFY(!settings.setSubjectSettings({{"unknown", 1}}));
    QVERIFY(!settings.getSubjectSettings().contains("unknown"));
    // A known key with the value it already has, here the default 0.2, is no change.
    QVERIFY(!settings.setSubjectSettings({{"feathering", 0.2}}));
    // One changed known key is enough for true; the unknown key beside it does not make the call
    // fail.
    QVERIFY(settings.setSubjectSettings({{"feathering", 0.3}, {"unknown", 1}}));
    QCOMPARE(settings.getSubjectSettings().value("feathering"), QVariant(0.3));
}

void tst_TImageSettings::autopilotOnUntouchedImageAppliesProposal() {
    TImageSettings settings = freshImage();
    // The proposal is made uneven in both directions: Lighting exists only there, and Sharpen only
    // in the image.
    QVariantMap withUnknown = proposal();
    withUnknown.insert("Lighting", categoryMap("Lighting", "X", {}, true));
    withUnknown.remove("Sharpen");
    QVERIFY(settings.setAutopilotSettings(withUnknown));

    // A category the image does not have is dropped; one the proposal lacks keeps the
    // image's own name, model and flag with empty params.
    const QVariantMap stored = settings.autopilotSettings();
    // QVariantMap keeps its keys sorted, so the expected list has to be alphabetical.
    QCOMPARE(stored.keys(), (QStringList{"Denoise", "Enhance", "Face Recovery", "RAW", "Sharpen"}));
    QCOMPARE(stored.value("Sharpen").toMap(), categoryMap("Sharpen", "Standard", {}, false));
    // Further keys of an entry go into its params.
    QCOMPARE(stored.value("Face Recovery").toMap(),
             categoryMap("Face Recovery", "Standard",
                         {{"param1", 0.4}, {"selectedFaces", QVariantList{0, 1}}}, true));

    // Params are merged, not replaced: "auto" is absent from the proposal and survives, while
    // param1 goes from 0.5 to 0.8.
    QCOMPARE(mapOf(settings, "Denoise"),
             categoryMap("Denoise", "Severe Noise", {{"auto", true}, {"param1", 0.8}}, true));
    QCOMPARE(settings.getSelectedFaces(), QVariant(QVariantList{0, 1}));
    // Keys the proposal does not mention are no difference: the image's Denoise still has "auto",
    // and Sharpen has param1 where the stored params are empty.
    QVERIFY(!settings.isModifiedFromAutopilot());
    QVERIFY(!settings.isSetManuallyBeforeAutopilot());
}

void tst_TImageSettings::autopilotOnEditedImageKeepsEdits() {
    TImageSettings settings = freshImage();
    // These edits come before the proposal and decide the rest of the test, because they make
    // setAutopilotSettings() reconcile instead of apply.
    QVERIFY(settings.setParam("Sharpen", "enabled", true));
    QVERIFY(settings.setParam("Sharpen", "param1", 0.9));
    QVERIFY(settings.isSetManuallyBeforeAutopilot());
    // With no proposal stored yet, an enabled category already counts as a modification.
    QVERIFY(settings.isModifiedFromAutopilot());

    QVERIFY(settings.setAutopilotSettings(proposal()));
    QVERIFY(settings.isAutopilotCalculated());
    // The own value 0.9 stays, although the proposal asks for 0.3.
    QCOMPARE(mapOf(settings, "Sharpen"), categoryMap("Sharpen", "Standard", {{"param1", 0.9}}, true));
    QCOMPARE(mapOf(settings, "Denoise"),
             categoryMap("Denoise", "Low Light", {{"auto", true}, {"param1", 0.5}}, false));
    // Only the Enhance parameters and the first face selection follow the proposal.
    QCOMPARE(mapOf(settings, "Enhance"),
             categoryMap("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}}, false));
    QCOMPARE(settings.getSelectedFaces(), QVariant(QVariantList{0, 1}));
    QVERIFY(settings.isModifiedFromAutopilot());
    QVERIFY(settings.isModifiedFromAutopilot("Sharpen"));
    // The image has "RAW" with 0.5 and the proposal "RAW Strong" with 0.7, yet this is no
    // modification: both sides are disabled, and then model and params do not count.
    QVERIFY(!settings.isModifiedFromAutopilot("RAW"));
}

void tst_TImageSettings::autopilotFacesFollowOnlyTheFirstProposal() {
    TImageSettings settings = freshImage();
    QVERIFY(settings.setAutopilotSettings(proposal()));
    // Replaces the faces {0, 1} that came with the first proposal, which makes the image edited
    // before the second one arrives.
    QVERIFY(settings.setParam("Face Recovery", "selectedFaces", QVariantList{3}));
    QVERIFY(settings.isModifiedFromAutopilot());

    QVariantMap second = proposal();
    // toMap() returns a copy, so the changed entry has to be written back into the outer map
    // below.
    QVariantMap faces = second["Face Recovery"].toMap();
    faces["selectedFaces"] = QVariantList{5};
    second["Face Recovery"] = faces;
    QVERIFY(settings.setAutopilotSettings(second));
    // The own selection {3} stays instead of {5}, because a proposal was already there. Compare
    // autopilotOnEditedImageKeepsEdits(), where the first proposal does set the faces of an edited
    // image.
    QCOMPARE(settings.getSelectedFaces(), QVariant(QVariantList{3}));
}

void tst_TImageSettings::applyWithoutProposalTurnsEverythingOff() {
    TImageSettings settings = freshImage();
    // Everything is off already, so there is nothing to change and the result is false.
    QVERIFY(!settings.applyAutopilotToImage());
    QVERIFY(settings.setParam("Sharpen", "enabled", true));
    QVERIFY(settings.setParam("RAW", "enabled", true));
    QVERIFY(settings.applyAutopilotToImage());
    QVERIFY(settings.filterNamesForFilename().isEmpty());
    // Only the flag is cleared; model and params stay, so switching the category on again brings
    // back the same settings.
    QCOMPARE(mapOf(settings, "Sharpen"), categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, false));
}

void tst_TImageSettings::modifiedFromAutopilot() {
    TImageSettings settings = freshImage();
    QVERIFY(!settings.isModifiedFromAutopilot());
    QVERIFY(settings.setParam("Enhance", "enabled", true));
    QVERIFY(settings.isModifiedFromAutopilot());

    QVERIFY(settings.setAutopilotSettings(proposal()));
    // The Enhance edit above keeps the proposal from being applied when it is stored. This
    // explicit call overrides the edits, and only then does the image match.
    QVERIFY(settings.applyAutopilotToImage());
    QVERIFY(!settings.isModifiedFromAutopilot());
    // Within the tolerance of one hundredth the image still matches the proposal.
    QVERIFY(settings.setParam("Sharpen", "param1", 0.31));
    QVERIFY(!settings.isModifiedFromAutopilot());
    // 0.33 is three hundredths away from the proposed 0.3 and so outside the tolerance.
    QVERIFY(settings.setParam("Sharpen", "param1", 0.33));
    QVERIFY(settings.isModifiedFromAutopilot());
    QVERIFY(settings.isModifiedFromAutopilot("Sharpen"));
    QVERIFY(!settings.isModifiedFromAutopilot("Denoise"));
    // With a name, just that category is applied. Sharpen was the only one that differed, so the
    // whole image matches again.
    QVERIFY(settings.applyAutopilotToImage("Sharpen"));
    QVERIFY(!settings.isModifiedFromAutopilot());
}

void tst_TImageSettings::linearRawReconciliation_data() {
    QTest::addColumn<QString>("ownRawModel");
    QTest::addColumn<bool>("ownRawEnabled");
    QTest::addColumn<bool>("denoiseVisible"); // the Denoise "auto" parameter after applying
    QTest::addColumn<QString>("proposedRawModel");
    QTest::addColumn<QString>("rawModel");
    QTest::addColumn<bool>("rawEnabled");
    QTest::addColumn<QString>("denoiseModel");
    QTest::addColumn<bool>("denoiseEnabled");
    // When the proposal has Linear RAW, the image takes over that model and keeps its own RAW
    // flag. Denoise keeps its model and stays off.
    QTest::newRow("proposal Linear RAW, image not") << "RAW" << true << true << "Linear RAW"
                                                    << "Linear RAW" << true << "Low Light" << false;
    QTest::newRow("proposal Linear RAW, RAW off") << "RAW" << false << true << "Linear RAW"
                                                  << "Linear RAW" << false << "Low Light" << false;
    // When the image has Linear RAW but the proposal does not, RAW takes the proposed model with
    // its own flag, and Denoise takes the proposed model too. Denoise goes on here because RAW is
    // on and Denoise is visible.
    QTest::newRow("image Linear RAW, proposal not") << "Linear RAW" << true << true << "RAW Strong"
                                                    << "RAW Strong" << true << "Severe Noise" << true;
    // RAW is on, but with "auto" false Denoise is hidden: it gets the model Severe Noise and still
    // stays off.
    QTest::newRow("image Linear RAW, Denoise hidden") << "Linear RAW" << true << false << "RAW Strong"
                                                      << "RAW Strong" << true << "Severe Noise" << false;
    // Denoise is visible, but RAW is off, so Denoise stays off as well. Together with the two rows
    // above, both conditions are needed to switch it on.
    QTest::newRow("image Linear RAW, RAW off") << "Linear RAW" << false << true << "RAW Strong"
                                               << "RAW Strong" << false << "Severe Noise" << false;
    QTest::newRow("both Linear RAW") << "Linear RAW" << true << true << "Linear RAW"
                                     << "Linear RAW" << true << "Low Light" << false;
    // Without Linear RAW on either side there is nothing to reconcile, and the image keeps "RAW"
    // although the proposal says "RAW Strong".
    QTest::newRow("neither") << "RAW" << true << true << "RAW Strong"
                             << "RAW" << true << "Low Light" << false;
}

void tst_TImageSettings::linearRawReconciliation() {
    QFETCH(QString, ownRawModel);
    QFETCH(bool, ownRawEnabled);
    QFETCH(bool, denoiseVisible);
    QFETCH(QString, proposedRawModel);
    QFETCH(QString, rawModel);
    QFETCH(bool, rawEnabled);
    QFETCH(QString, denoiseModel);
    QFETCH(bool, denoiseEnabled);

    TImageSettings settings = freshImage();
    // The results of these two calls are not checked, since a row may repeat the value
    // freshImage() already set.
    settings.setModel("RAW", ownRawModel);
    settings.setParam("RAW", "enabled", ownRawEnabled);
    // The edit marks the image as changed, so the proposal is reconciled, not applied.
    QVERIFY(settings.setParam("Sharpen", "enabled", true));
    QVariantMap next = proposal();
    // The proposed flag is off in each row, so an expected rawEnabled of true can only come from
    // the image's own flag.
    next["RAW"] = categoryMap("RAW", proposedRawModel, {{"auto", true}}, false);
    next["Denoise"] = categoryMap("Denoise", "Severe Noise", {{"auto", denoiseVisible}}, true);
    QVERIFY(settings.setAutopilotSettings(next));

    QCOMPARE(settings.getModel("RAW"), rawModel);
    QCOMPARE(settings.isEnabled("RAW"), rawEnabled);
    QCOMPARE(settings.getModel("Denoise"), denoiseModel);
    QCOMPARE(settings.isEnabled("Denoise"), denoiseEnabled);
    QVERIFY(settings.isEnabled("Sharpen"));
}

void tst_TImageSettings::reconciliationCreatesMissingEntries() {
    TImageSettings settings;
    // No setter is called: being enabled is enough for the image to count as edited, which is why
    // Sharpen is still on at the end although the proposal has it off.
    settings.initializeCategory("Sharpen", "Standard", {}, true);
    QVERIFY(settings.setAutopilotSettings({{"Sharpen", categoryMap("Sharpen", "Standard", {}, false)}}));
    // The edited image is reconciled with writing look-ups: the categories they name now
    // exist, and the Autopilot settings hold a null entry for each of them.
    QCOMPARE(settings.categories().keys(), (QStringList{"Enhance", "Face Recovery", "RAW", "Sharpen"}));
    // mapOf() cannot have created this entry itself, as it reads with value(); the key list above
    // shows that it was there before.
    QCOMPARE(mapOf(settings, "RAW"), categoryMap("", "", {}, false));
    const QVariantMap stored = settings.autopilotSettings();
    QCOMPARE(stored.keys(), (QStringList{"Enhance", "Face Recovery", "RAW", "Sharpen"}));
    // The key exists with an invalid QVariant, so contains() and isValid() give different answers
    // for it.
    QVERIFY(!stored.value("RAW").isValid());
    QVERIFY(settings.isEnabled("Sharpen"));
}

void tst_TImageSettings::visibility() {
    TImageSettings settings;
    // RAW is enabled but has no "auto" parameter, which is the case that must come out as hidden
    // below. Visibility does not follow the enabled flag.
    settings.initializeCategory("RAW", "RAW", {}, true);
    settings.initializeCategory("Denoise", "Low Light", {{"auto", true}}, false);
    // Sharpen and Enhance are visible although this image has neither of them.
    QVERIFY(settings.isCategoryVisible("Sharpen"));
    QVERIFY(settings.isCategoryVisible("Enhance"));
    QVERIFY(!settings.isCategoryVisible("RAW"));
    QVERIFY(settings.isCategoryVisible("Denoise"));
    // Asking for visibility must not create the category, unlike the writing look-ups in
    // reconciliationCreatesMissingEntries().
    QVERIFY(!settings.categories().contains("Sharpen"));
}

void tst_TImageSettings::forCategory_data() {
    using Strategy = TImageSettings::ConversionStrategy;
    QTest::addColumn<QString>("category");
    // The alias names the same type that forCategory() fetches; QFETCH requires the column type
    // and the fetched type to agree.
    QTest::addColumn<Strategy>("strategy");
    QTest::addColumn<QVariantMap>("result");

    // The source (see forCategory()): RAW "RAW" enabled, Denoise "Low Light" disabled,
    // Face Recovery with its own faces, and Autopilot settings.
    const QVariantMap rawParams{{"auto", true}, {"param1", 0.6}};
    const QVariantMap denoiseParams{{"auto", true}, {"param1", 0.5}};
    const QVariantMap proposedDenoise = categoryMap("Denoise", "Severe Noise", {{"param1", 0.1}}, true);
    QTest::newRow("no strategy") << "Sharpen" << Strategy()
                                 << categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true);
    // With key 0 Denoise keeps its own model but takes params and flag from RAW: 0.6 instead of
    // 0.5, and on although Denoise itself is off in the source.
    QTest::newRow("0: Denoise from RAW")
        << "Denoise" << Strategy{{0, true}} << categoryMap("Denoise", "Low Light", rawParams, true);
    // The counterpart of the row above: RAW keeps its params but is switched off, so Denoise
    // stands in for it.
    QTest::newRow("0: RAW off") << "RAW" << Strategy{{0, true}}
                                << categoryMap("RAW", "RAW", rawParams, false);
    QTest::newRow("0: Sharpen unchanged")
        << "Sharpen" << Strategy{{0, true}} << categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true);
    // Key 1 works the other way round: RAW keeps its model and takes 0.5 and the disabled flag
    // from Denoise, although RAW is on in the source.
    QTest::newRow("1: RAW from Denoise")
        << "RAW" << Strategy{{1, true}} << categoryMap("RAW", "RAW", denoiseParams, false);
    QTest::newRow("1: Denoise off") << "Denoise" << Strategy{{1, true}}
                                    << categoryMap("Denoise", "Low Light", denoiseParams, false);
    // The map given with key 2 is returned even when RAW is asked for, so the result carries the
    // category name "Denoise". Only the flag is changed, to off.
    QTest::newRow("2: Denoise map for RAW, off")
        << "RAW" << Strategy{{2, proposedDenoise}}
        << categoryMap("Denoise", "Severe Noise", {{"param1", 0.1}}, false);
    QTest::newRow("2: Denoise map for Denoise")
        << "Denoise" << Strategy{{2, proposedDenoise}} << proposedDenoise;
    QTest::newRow("3: ignored for Sharpen") << "Sharpen" << Strategy{{3, proposedDenoise}}
                                            << categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true);
    // The faces in the strategy replace the source's {0}, while param1 stays 0.5.
    QTest::newRow("4: target faces") << "Face Recovery" << Strategy{{4, QVariantList{2}}}
                                     << categoryMap("Face Recovery", "Standard",
                                                    {{"param1", 0.5}, {"selectedFaces", QVariantList{2}}},
                                                    true);
    // Key 4 has no effect outside Face Recovery, so the result equals that of key 0 alone.
    QTest::newRow("0 and 4 for Denoise") << "Denoise" << Strategy{{0, true}, {4, QVariantList{2}}}
                                         << categoryMap("Denoise", "Low Light", rawParams, true);
    QTest::newRow("unknown key") << "Sharpen" << Strategy{{7, true}}
                                 << categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true);
    // The strategy asks for nothing that could fill in a missing category, so an empty, disabled
    // map comes back.
    QTest::newRow("absent category") << "Lighting" << Strategy{{0, true}} << categoryMap("", "", {}, false);
}

void tst_TImageSettings::forCategory() {
    QFETCH(QString, category);
    QFETCH(TImageSettings::ConversionStrategy, strategy);
    QFETCH(QVariantMap, result);
    TImageSettings source;
    // The categories start disabled because an enabled one would count as an edit, and the
    // proposal below would then not be applied as a whole.
    source.initializeCategory("RAW", "RAW", {{"auto", true}, {"param1", 0.6}}, false);
    source.initializeCategory("Denoise", "Low Light", {{"auto", true}, {"param1", 0.5}}, false);
    source.initializeCategory("Sharpen", "Standard", {{"param1", 0.5}}, false);
    source.initializeCategory("Face Recovery", "Standard",
                              {{"param1", 0.5}, {"selectedFaces", QVariantList{0}}}, false);
    // Untouched, the image takes the whole proposal, which switches three categories on.
    const QVariantMap on{{"enabled", true}};
    QVERIFY(source.setAutopilotSettings({{"RAW", on}, {"Sharpen", on}, {"Face Recovery", on}}));
    QVERIFY(source.isAutopilotCalculated());
    QVERIFY(source.isEnabled("RAW"));
    QCOMPARE(source.forCategory(category, strategy), result);
}

void tst_TImageSettings::forCategoryIgnoresLinearRawWithoutProposal() {
    TImageSettings source;
    // Enabled directly and without a call to setAutopilotSettings(), so no proposal exists.
    source.initializeCategory("RAW", "RAW", {{"auto", true}}, true);
    const QVariantMap denoise = categoryMap("Denoise", "Severe Noise", {}, true);
    // With a proposal, key 2 would return the Denoise map switched off. Here the image's own RAW
    // settings come back, still enabled.
    QCOMPARE(source.forCategory("RAW", {{2, denoise}}), categoryMap("RAW", "RAW", {{"auto", true}}, true));
    QCOMPARE(source.forCategory("RAW", {{3, denoise}}), categoryMap("RAW", "RAW", {{"auto", true}}, true));
}

void tst_TImageSettings::doParamsMatch() {
    const TImageSettings settings = freshImage();
    QVariantMap controls;
    for (const QString &name : TImageSettings::COMPARABLE_FILTERS)
        controls.insert(name, mapOf(settings, name));
    QVERIFY(settings.doParamsMatch(controls));
    // A category missing from the map is compared with an empty map, which matches.
    controls.remove("Sharpen");
    QVERIFY(settings.doParamsMatch(controls));
    // Model and params equal the image's; the flag alone makes this a mismatch.
    controls.insert("Sharpen", categoryMap("Sharpen", "Standard", {{"param1", 0.5}}, true));
    QVERIFY(!settings.doParamsMatch(controls));
    // An empty map is treated like a missing one. Lighting, added below, is not in
    // COMPARABLE_FILTERS, so it is not compared even though the image has no such category.
    controls.insert("Sharpen", QVariantMap());
    controls.insert("Lighting", categoryMap("Lighting", "X", {}, true));
    QVERIFY(settings.doParamsMatch(controls));
}

void tst_TImageSettings::filterNames_data() {
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("names");
    QTest::newRow("none") << QStringList() << "";
    // Tokens follow the sorted category names and not the order of enabling: Denoise, Enhance,
    // Face Recovery, RAW, Sharpen.
    QTest::newRow("all five") << QStringList{"Sharpen", "RAW", "Face Recovery", "Enhance", "Denoise"}
                              << "-denoise-enhance-faceai-denoiseraw-sharpen";
    QTest::newRow("Sharpen and Denoise") << QStringList{"Sharpen", "Denoise"} << "-denoise-sharpen";
    QTest::newRow("a category without a token") << QStringList{"Lighting"} << "-";
    // The dash is written for each enabled category, with or without a token. Lighting sorts
    // before RAW and adds just "-", followed by "-denoiseraw".
    QTest::newRow("with a category without a token") << QStringList{"Lighting", "RAW"} << "--denoiseraw";
}

void tst_TImageSettings::filterNames() {
    QFETCH(QStringList, enabled);
    QFETCH(QString, names);
    TImageSettings settings = freshImage();
    // Lighting must exist before a row can enable it. It starts disabled, so it adds nothing to
    // the other rows.
    settings.initializeCategory("Lighting", "X", {}, false);
    for (const QString &category : enabled)
        QVERIFY(settings.setParam(category, "enabled", true));
    QCOMPARE(settings.filterNamesForFilename(), names);
}

QTEST_GUILESS_MAIN(tst_TImageSettings)
#include "tst_timagesettings.moc"
