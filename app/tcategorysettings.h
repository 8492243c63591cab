#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// The settings of one enhancement category of one image: category name, the model chosen
/// in it, that model's parameter values and whether the category is applied.
///
/// A plain value type: copied freely, every holder owns its copy. Setters report whether
/// anything changed, which decides the change signals of the controls model. Two settings
/// count as equal when their numbers differ by no more than one hundredth and Enhance sizes
/// differ only where a size limit would clamp them to the same output.
class TCategorySettings {
    Q_GADGET
public:
    /// The largest Enhance output side in pixels and the smallest Enhance scale.
    static constexpr int EnhanceMaxPx = 32000;
    static constexpr double EnhanceMinScale = 0.5;

    TCategorySettings() = default;
    TCategorySettings(const QString &category, const QString &model, const QVariantMap &params, bool enabled);

    QString category() const { return m_category; }
    QString model() const { return m_model; }
    QVariantMap params() const { return m_params; }
    bool isEnabled() const { return m_enabled; }

    void setCategory(const QString &category) { m_category = category; }
    void setModel(const QString &model) { m_model = model; }

    /// The category map {"category", "model", "params", "enabled"} of this object.
    QVariantMap convertToMap() const;
    /// The category map of the given values.
    static QVariantMap convertToMap(const QString &category, const QString &model, const QVariantMap &params,
                                    bool enabled);

    /// A "Denoise" category as the equivalent "RAW" map; any other category as its own map.
    QVariantMap denoiseToRaw() const;
    /// A "RAW" category as the equivalent "Denoise" map; any other category as its own map.
    QVariantMap rawToDenoise() const;

    /// The "auto" parameter; false when absent.
    bool isAuto() const;

    /// Sets one parameter, or the enabled flag for the key "enabled". Script values are
    /// stored as plain values (arrays as lists, texts as texts); any other value as handed
    /// in. Returns whether it changed.
    bool setParam(const QString &key, const QVariant &value);
    /// Merges a full or partial category map, or a flat map of parameters. Values are
    /// stored as handed in and compared exactly. Returns whether anything changed.
    bool setParams(const QVariantMap &map);

    /// Whether this category counts as equal to another category map, with the tolerance
    /// of valuesAreEqual and the Enhance size rule. Parameters only this side has are not
    /// compared; two disabled categories of the same name are equal.
    bool compareParams(const QVariantMap &other) const;
    /// A stored double and another value are equal when both, as floats times 100 and
    /// truncated, differ by at most 1; any other stored type compares exactly.
    static bool valuesAreEqual(const QVariant &stored, const QVariant &other);
    /// The Enhance size rule against a reference parameter map: equal modes, and a size
    /// that is equal within the tolerance or that the reference's limits clamp alike.
    bool areEnhanceParamsEqual(const QVariantMap &reference) const;
    /// The map's "height" or "width" is 32000 pixels or more.
    static bool isEnhanceConstrainedByMax(const QVariantMap &params);
    /// The map's "scale" is 0.5 or less (a missing "scale" reads as 0).
    static bool isEnhanceConstrainedByMin(const QVariantMap &params);

private:
    QString m_category;
    QString m_model;
    QVariantMap m_params;
    bool m_enabled = false;
};
