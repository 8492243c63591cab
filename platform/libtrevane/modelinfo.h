#pragma once

#include <QStringList>
#include <QVariantMap>

/// The engine's model description, the one place where categories, models and their
/// parameters with defaults are declared. The controller publishes it as modelParamInfo:
/// category name -> model name -> "gui" -> "parameters" -> parameter name -> {"default", ...}.
/// Parameters are fractions 0 to 1 unless their entry says otherwise. Thread-safe.
class ModelInfo {
public:
    static QVariantMap modelParamInfo();
    /// Category names in ascending order.
    static QStringList categories();
    /// Model names of one category in their listed order (the first is the default).
    static QStringList models(const QString &category);
    static bool hasModel(const QString &category, const QString &model);
    /// The "default" of a parameter, or an invalid variant when the model has no such one.
    static QVariant defaultValue(const QString &category, const QString &model, const QString &parameter);
    /// Parameter names of one model.
    static QStringList parameters(const QString &category, const QString &model);
};
