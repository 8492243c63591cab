/*
 * Holds, merges and compares the settings of one category, and converts them to and from the map
 * form that the rest of the program exchanges. Changes are detected by exact comparison, while the
 * match test used across images is tolerant: it goes through valuesAreEqual and, for Enhance,
 * falls back on the size rule. The category, model and enabled flag live in fields of their own
 * and are routed there by key, so they stay out of the parameter map. Script values are unwrapped
 * on the single-parameter path, whereas merged maps are stored as they come.
 */
#include "tcategorysettings.h"
#include "settingskeys_p.h"

#include <QDebug>
#include <QJSValue>

using namespace SettingsKeys;

namespace {

/// A value in hundredths as the tolerance rule sees it: single precision, truncated.
qint32 hundredths(const QVariant &value) {
    // The cast drops the fraction towards zero, so 1.519 gives 151 and not 152.
    const float product = value.toFloat() * 100.0f;
    return static_cast<qint32>(product);
}

/// Script values handed over from QML become plain values: arrays (a face selection) plain
/// lists, anything else its own plain value, so that a text stays a text and is never taken
/// for a list of characters. Values that are not script values stay as they are.
QVariant plainValue(const QVariant &value) {
    if (value.metaType() != QMetaType::fromType<QJSValue>())
        return value;
    // A script array can convert to a variant of another list type, so toList settles it on
    // QVariantList and later comparisons see one type.
    const QJSValue script = value.value<QJSValue>();
    if (script.isArray())
        return script.toVariant().toList();
    return script.toVariant();
}

/// Stores value under key when it differs exactly; returns whether it did.
bool storeIfDifferent(QVariantMap &params, const QString &key, const QVariant &value) {
    // A missing key reads as an invalid variant, so storing a valid value under a new key counts
    // as a change.
    if (params.value(key) == value)
        return false;
    params.insert(key, value);
    return true;
}

} // namespace

TCategorySettings::TCategorySettings(const QString &category, const QString &model, const QVariantMap &params,
                                     bool enabled) :
    m_category(category),
    m_model(model), m_params(params), m_enabled(enabled) {}

QVariantMap TCategorySettings::convertToMap() const {
    return convertToMap(m_category, m_model, m_params, m_enabled);
}

QVariantMap TCategorySettings::convertToMap(const QString &category, const QString &model,
                                            const QVariantMap &params, bool enabled) {
    return {{kCategory, category}, {kModel, model}, {kParams, params}, {kEnabled, enabled}};
}

QVariantMap TCategorySettings::denoiseToRaw() const {
    if (m_category != kDenoise)
        return convertToMap();
    // "Low Light" pairs with "RAW" and any other model becomes "RAW Strong". The way back turns
    // that into "Severe Noise", so a third Denoise model does not survive a round trip.
    const QString model =
        m_model == QLatin1String("Low Light") ? QStringLiteral("RAW") : QStringLiteral("RAW Strong");
    return convertToMap(kRaw, model, m_params, m_enabled);
}

QVariantMap TCategorySettings::rawToDenoise() const {
    if (m_category != kRaw)
        return convertToMap();
    const QString model =
        m_model == QLatin1String("RAW") ? QStringLiteral("Low Light") : QStringLiteral("Severe Noise");
    return convertToMap(kDenoise, model, m_params, m_enabled);
}

bool TCategorySettings::isAuto() const {
    return m_params.value(QStringLiteral("auto")).toBool();
}

bool TCategorySettings::setParam(const QString &key, const QVariant &value) {
    // The flag is kept outside the parameter map; stored there, it would not reach isEnabled or
    // the comparison.
    if (key == kEnabled) {
        const bool enabled = value.toBool();
        const bool changed = enabled != m_enabled;
        m_enabled = enabled;
        return changed;
    }
    const QVariant newValue = plainValue(value);
    const bool changed = m_params.value(key) != newValue;
    // The insert runs even when the values compare equal, because equal variants can still differ
    // in type and the newest one is kept.
    m_params.insert(key, newValue);
    return changed;
}

bool TCategorySettings::setParams(const QVariantMap &map) {
    bool changed = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        if (key == kCategory) {
            const QString category = it.value().toString();
            changed |= category != m_category;
            m_category = category;
        } else if (key == kModel) {
            const QString model = it.value().toString();
            changed |= model != m_model;
            m_model = model;
        } else if (key == kEnabled) {
            const bool enabled = it.value().toBool();
            changed |= enabled != m_enabled;
            m_enabled = enabled;
        } else if (key == kParams) {
            const QVariantMap params = it.value().toMap();
            // The nested map is merged and does not replace the stored one: parameters it leaves
            // out keep their values.
            for (auto p = params.cbegin(); p != params.cend(); ++p)
                changed |= storeIfDifferent(m_params, p.key(), p.value());
        } else {
            changed |= storeIfDifferent(m_params, key, it.value());
        }
    }
    return changed;
}

bool TCategorySettings::compareParams(const QVariantMap &other) const {
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        const QString &key = it.key();
        if (key == kCategory) {
            if (it.value().toString() != m_category)
                return false;
        } else if (key == kEnabled) {
            // The map iterates in key order, so "category" has been compared before "enabled",
            // while "model" and "params" come after. Two disabled settings therefore match here
            // whatever their models and parameters are.
            if (!m_enabled && !it.value().toBool())
                return true;
            if (m_enabled != it.value().toBool())
                return false;
        } else if (key == kModel) {
            if (it.value().toString() != m_model)
                return false;
        } else if (key == kParams) {
            const QVariantMap params = it.value().toMap();
            bool match = true;
            // Stops at the first mismatch. A parameter missing on this side reads as an invalid
            // variant.
            for (auto p = params.cbegin(); p != params.cend() && match; ++p)
                match = valuesAreEqual(m_params.value(p.key()), p.value());
            // Enhance gets a second chance: sizes that differ as numbers can still lead to the
            // same output.
            if (m_category == kEnhance)
                match = match || areEnhanceParamsEqual(params);
            if (!match)
                return false;
        } else {
            qWarning() << "Ignoring param in compareParams: " << key;
        }
    }
    return true;
}

bool TCategorySettings::valuesAreEqual(const QVariant &stored, const QVariant &other) {
    // The stored type decides whether the tolerance applies. 1.5 and 1.519 become 150 and 151 and
    // are equal; 1.525 becomes 152 and is not.
    if (stored.metaType() == QMetaType::fromType<double>())
        return qAbs(hundredths(stored) - hundredths(other)) <= 1;
    return stored == other;
}

bool TCategorySettings::areEnhanceParamsEqual(const QVariantMap &reference) const {
    const QString mode = m_params.value(QStringLiteral("mode")).toString();
    if (QVariant(mode) != reference.value(QStringLiteral("mode")))
        return false;
    // The mode's text is also the key of the parameter that holds the size: in mode "width" the
    // two "width" values are compared.
    const double own = m_params.value(mode).toDouble();
    const double ref = reference.value(mode).toDouble();
    // Asking for more than a reference already at the limit changes nothing: with the reference at
    // width 32000, an own width of 40000 counts as equal.
    if (own > ref && isEnhanceConstrainedByMax(reference))
        return true;
    // The same at the lower end: a reference scale of 0.5 and an own scale of 0.3 count as equal.
    if (ref > own && isEnhanceConstrainedByMin(reference))
        return true;
    return valuesAreEqual(own, ref);
}

bool TCategorySettings::isEnhanceConstrainedByMax(const QVariantMap &params) {
    // Either side at the limit is enough, since both grow together. A missing side reads as 0 and
    // does not count as limited.
    return params.value(QStringLiteral("height")).toInt() >= EnhanceMaxPx ||
           params.value(QStringLiteral("width")).toInt() >= EnhanceMaxPx;
}

bool TCategorySettings::isEnhanceConstrainedByMin(const QVariantMap &params) {
    return params.value(QStringLiteral("scale")).toDouble() <= EnhanceMinScale;
}
