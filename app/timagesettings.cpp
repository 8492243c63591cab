/*
 * Keeps an image's own category settings beside the last Autopilot proposal and moves values
 * between the two. A new proposal is first completed from the image's own entries and stored; the
 * image then takes it whole, or only a few parts of it when its settings differ from the previous
 * proposal. The comparison and the reconciliation both read the stored proposal, so the first has
 * to run before it is replaced and the second after. Converting the settings for another image
 * works on copies and leaves this object as it is.
 */
#include "timagesettings.h"
#include "settingskeys_p.h"

using namespace SettingsKeys;

namespace {

const QString kFaceRecovery = QStringLiteral("Face Recovery");
const QString kSelectedFaces = QStringLiteral("selectedFaces");

const QString kAutoPilotSettings = QStringLiteral("autoPilotSettings");
const QString kSubjectSettings = QStringLiteral("subjectSettings");

/// The output file-name token of a category; empty for a category without one.
QString filenameToken(const QString &category) {
    static const QMap<QString, QString> tokens{{kDenoise, QStringLiteral("denoise")},
                                               {kEnhance, QStringLiteral("enhance")},
                                               {kFaceRecovery, QStringLiteral("faceai")},
                                               {kRaw, QStringLiteral("denoiseraw")},
                                               {QStringLiteral("Sharpen"), QStringLiteral("sharpen")}};
    return tokens.value(category);
}

/// One category's stored proposal: the proposal's name, model and enabled flag where it
/// has them, else the image's own; its "params" with every extra key of the entry added.
QVariantMap storedProposal(const TCategorySettings &own, const QVariantMap &proposed) {
    // Starting from the image's own map keeps its values for the keys the proposal leaves out.
    // Parameters are the exception: they are replaced below even when the proposal has none.
    QVariantMap entry = own.convertToMap();
    for (const QString &key : {kCategory, kModel, kEnabled}) {
        if (proposed.contains(key))
            entry.insert(key, proposed.value(key));
    }
    QVariantMap params = proposed.value(kParams).toMap();
    // An extra key wins over a parameter of the same name: an entry with a = 2 beside params
    // holding a = 1 is stored with a = 2 in its parameters.
    for (auto it = proposed.cbegin(); it != proposed.cend(); ++it) {
        if (it.key() != kCategory && it.key() != kModel && it.key() != kEnabled && it.key() != kParams)
            params.insert(it.key(), it.value());
    }
    entry.insert(kParams, params);
    return entry;
}

} // namespace

const QStringList TImageSettings::COMPARABLE_FILTERS{kDenoise, kRaw, QStringLiteral("Sharpen"), kEnhance,
                                                     kFaceRecovery};

// Replaces an existing category as a whole; nothing of its former parameters is merged in.
void TImageSettings::initializeCategory(const QString &category, const QString &model,
                                        const QVariantMap &params, bool enabled) {
    m_categories.insert(category, TCategorySettings(category, model, params, enabled));
}

void TImageSettings::initializeSubject(const QString &model) {
    m_subjectSettings.insert(QStringLiteral("model"), model);
    m_subjectSettings.insert(QStringLiteral("sensitivity"), 0.5);
    m_subjectSettings.insert(QStringLiteral("feathering"), 0.2);
    m_subjectSettings.insert(QStringLiteral("strokes"), QVariantList());
    m_subjectSettings.insert(QStringLiteral("originalSubjectPath"), QString(""));
}

bool TImageSettings::isEnabled(const QString &category) const {
    return m_categories.value(category).isEnabled();
}

QString TImageSettings::getModel(const QString &category) const {
    return m_categories.value(category).model();
}

void TImageSettings::setModel(const QString &category, const QString &model) {
    m_categories[category].setModel(model);
}

bool TImageSettings::setParam(const QString &category, const QString &key, const QVariant &value) {
    return m_categories[category].setParam(key, value);
}

bool TImageSettings::setParams(const QString &category, const QVariantMap &params) {
    return m_categories[category].setParams(params);
}

bool TImageSettings::setParams(const QVariantMap &controls) {
    bool changed = false;
    // The compound assignment always evaluates its right side, so the remaining entries are still
    // merged after the first one has reported a change.
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        if (it.key() == kAutoPilotSettings)
            continue;
        if (it.key() == kSubjectSettings)
            changed |= setSubjectSettings(it.value().toMap());
        else
            changed |= setParams(it.key(), it.value().toMap());
    }
    return changed;
}

// Keys that are not stored yet are ignored rather than added, so initializeSubject has to run
// first; on an empty subject map this changes nothing and returns false.
bool TImageSettings::setSubjectSettings(const QVariantMap &settings) {
    bool changed = false;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        auto stored = m_subjectSettings.find(it.key());
        if (stored == m_subjectSettings.end() || *stored == it.value())
            continue;
        *stored = it.value();
        changed = true;
    }
    return changed;
}

bool TImageSettings::setAutoPilotStatus(AutoPilotStatus status) {
    const bool changed = status != m_autoPilotStatus;
    m_autoPilotStatus = status;
    return changed;
}

QVariantMap TImageSettings::getAutopilotParams(const QString &category) const {
    return m_autopilotSettings.value(category).toMap();
}

// Walks the image's categories, not the proposal's: a proposed category the image lacks is
// dropped, and an image category the proposal lacks still gets an entry. Without any categories
// the stored map stays empty, and the image still counts as having no proposal.
bool TImageSettings::setAutopilotSettings(const QVariantMap &proposal) {
    QVariantMap settings;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it)
        settings.insert(it.key(), storedProposal(it.value(), proposal.value(it.key()).toMap()));

    // Both answers concern the previous proposal and must be taken before the assignment below.
    // Asked afterwards, the image would be compared with the new proposal, and hadProposal would
    // be true even for the first one.
    const bool modified = isModifiedFromAutopilot();
    const bool hadProposal = isAutopilotCalculated();
    m_autopilotSettings = settings;

    if (!modified) {
        applyAutopilotToImage();
        return true;
    }
    // Needs the new proposal in place, because it reads the proposed RAW model from
    // m_autopilotSettings.
    resolveLinearRawConflicts();
    // Only the nested parameters are handed over, not the entry's own model and enabled values,
    // which the edited image should keep.
    m_categories[kEnhance].setParams(m_autopilotSettings[kEnhance].toMap().value(kParams).toMap());
    if (!hadProposal) {
        const QVariant faces =
            m_autopilotSettings[kFaceRecovery].toMap().value(kParams).toMap().value(kSelectedFaces);
        m_categories[kFaceRecovery].setParam(kSelectedFaces, faces);
    }
    return true;
}

// Hands the entire stored entry to the category, with its model and enabled flag beside the
// parameters. Callers that want to keep the on/off state have to set it again afterwards.
bool TImageSettings::applyAutopilotToImage(const QString &category) {
    return m_categories[category].setParams(getAutopilotParams(category));
}

bool TImageSettings::applyAutopilotToImage() {
    bool changed = false;
    if (isAutopilotCalculated()) {
        const QStringList names = m_autopilotSettings.keys();
        for (const QString &name : names)
            changed |= applyAutopilotToImage(name);
        return changed;
    }
    // The file-name text doubles as a test for enabled categories: each one adds at least "-",
    // even without a token, so an empty text means there is nothing to turn off.
    if (filterNamesForFilename().isEmpty())
        return false;
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it)
        changed |= it->setParam(kEnabled, false);
    return changed;
}

bool TImageSettings::isModifiedFromAutopilot(const QString &category) const {
    return !m_categories.value(category).compareParams(getAutopilotParams(category));
}

// Before any proposal is stored, one enabled category is enough to count as modified. Otherwise
// each category is compared with its stored entry, or with an empty map when there is none.
bool TImageSettings::isModifiedFromAutopilot() const {
    if (!isAutopilotCalculated() && !filterNamesForFilename().isEmpty())
        return true;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        if (isModifiedFromAutopilot(it.key()))
            return true;
    }
    return false;
}

// Once a proposal is stored the answer is false, whatever is enabled.
bool TImageSettings::isSetManuallyBeforeAutopilot() const {
    if (isAutopilotCalculated())
        return false;
    for (const TCategorySettings &category : m_categories) {
        if (category.isEnabled())
            return true;
    }
    return false;
}

// Does nothing when both sides or neither side use the linear model. Otherwise the proposal's
// entry replaces the image's, while the on/off state still follows what the image had for RAW.
void TImageSettings::resolveLinearRawConflicts() {
    const bool currentLinear = m_categories[kRaw].model() == kLinearRaw;
    const bool proposedLinear = m_autopilotSettings[kRaw].toMap().value(kModel).toString() == kLinearRaw;
    // Read before any entry is applied, since applying one can overwrite the enabled flag of RAW.
    const bool rawEnabled = m_categories[kRaw].isEnabled();

    if (proposedLinear && !currentLinear) {
        applyAutopilotToImage(kRaw);
        m_categories[kRaw].setParam(kEnabled, rawEnabled);
    } else if (currentLinear && !proposedLinear) {
        applyAutopilotToImage(kDenoise);
        // Visibility is asked after the entry is applied, so it reflects the proposal's values. If
        // RAW was on and the proposal makes only Denoise visible, Denoise ends up on and RAW off;
        // if RAW was off, both end up off.
        m_categories[kDenoise].setParam(kEnabled, rawEnabled && isCategoryVisible(kDenoise));
        applyAutopilotToImage(kRaw);
        m_categories[kRaw].setParam(kEnabled, rawEnabled && isCategoryVisible(kRaw));
    }
}

bool TImageSettings::isCategoryVisible(const QString &category) const {
    if (category != kRaw && category != kDenoise)
        return true;
    return m_categories.value(category).isAuto();
}

QVariantMap TImageSettings::forCategory(const QString &category, const ConversionStrategy &strategy) const {
    QVariantMap result = m_categories.value(category).convertToMap();
    // The map iterates in ascending key order, so the raw conversions come first, a linear RAW map
    // may then replace their result, and the face selection is written last.
    for (auto it = strategy.cbegin(); it != strategy.cend(); ++it) {
        switch (it.key()) {
        // The presence of the key selects the conversion; its value is not read. The RAW settings
        // move into Denoise, and RAW itself is switched off so that the target does not get both.
        case SourceRawTargetNot:
            if (category == kDenoise)
                result = m_categories.value(kRaw).rawToDenoise();
            else if (category == kRaw)
                result.insert(kEnabled, false);
            break;
        case TargetRawSourceNot:
            if (category == kRaw)
                result = m_categories.value(kDenoise).denoiseToRaw();
            else if (category == kDenoise)
                result.insert(kEnabled, false);
            break;
        case SourceLinearRaw:
        case TargetLinearRaw:
            if (isAutopilotCalculated() && (category == kDenoise || category == kRaw)) {
                // Denoise and RAW both receive the same map, and only the category named in it
                // keeps its enabled value. A map that names Denoise therefore comes back switched
                // off when asked for RAW.
                result = it.value().toMap();
                if (result.value(kCategory).toString() != category)
                    result.insert(kEnabled, false);
            }
            break;
        case TargetSelectedFaces:
            if (category == kFaceRecovery) {
                // The nested map comes out of the variant as a copy, so it has to be inserted
                // again for the new selection to take effect.
                QVariantMap params = result.value(kParams).toMap();
                params.insert(kSelectedFaces, it.value());
                result.insert(kParams, params);
            }
            break;
        default:
            break;
        }
    }
    return result;
}

// A category missing on either side is still compared, as a default entry or an empty map, and is
// not skipped.
bool TImageSettings::doParamsMatch(const QVariantMap &controls) const {
    for (const QString &category : COMPARABLE_FILTERS) {
        if (!m_categories.value(category).compareParams(controls.value(category).toMap()))
            return false;
    }
    return true;
}

QString TImageSettings::filterNamesForFilename() const {
    QString names;
    // Category order is the map's key order, not the order of COMPARABLE_FILTERS: with "Sharpen"
    // and "Face Recovery" enabled the result is "-faceai-sharpen".
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        if (it->isEnabled())
            names += QLatin1Char('-') + filenameToken(it.key());
    }
    return names;
}

QVariant TImageSettings::getSelectedFaces() const {
    return m_categories.value(kFaceRecovery).params().value(kSelectedFaces);
}
