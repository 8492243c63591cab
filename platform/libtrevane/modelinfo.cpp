/*
 * Holds a fixed catalogue of models and their parameters and answers lookups in it. The catalogue
 * is a nested map from category to model to "gui", which holds a label and the parameters with
 * their defaults and limits; it is built on first use and then shared. A second table keeps the
 * order of the models. models() and hasModel() read that table, while defaultValue() and
 * parameters() read the map, so a new model has to be entered in both under the same key.
 */
#include "modelinfo.h"

#include <QVariantList>

namespace {

QVariantMap fraction(double value) {
    return {{"default", value}, {"min", 0.0}, {"max", 1.0}};
}

QVariantMap flag(bool value) {
    return {{"default", value}};
}

QVariantMap model(const QVariantMap &parameters, const QString &label) {
    return {{"gui", QVariantMap{{"label", label}, {"parameters", parameters}}}};
}

// Noise removal: Strength and Detail; "auto" marks the category as offered for the image.
QVariantMap noiseModel(const QString &label, bool offered) {
    return model({{"param1", fraction(0.4)}, {"param2", fraction(0.2)}, {"auto", flag(offered)}}, label);
}

// All three RAW models carry both pairs, so they differ in label alone; only the Strength default
// rises in the "_strong" pair, from 0.4 to 0.6.
QVariantMap rawModel(const QString &label) {
    return model({{"param1", fraction(0.4)},
                  {"param2", fraction(0.2)},
                  {"param1_strong", fraction(0.6)},
                  {"param2_strong", fraction(0.2)},
                  {"auto", flag(false)}},
                 label);
}

// "motionblur" starts at 0, and its 1 stands for EnginePipeline::kMaxMotionPx, 20 pixels. "angle"
// ends at 180 because a blur direction repeats after half a turn.
QVariantMap sharpenModel(const QString &label) {
    return model({{"param1", fraction(0.2)},
                  {"param2", fraction(0.4)},
                  {"lensblur", fraction(0.3)},
                  {"motionblur", fraction(0.0)},
                  {"noise", fraction(0.2)},
                  {"angle", QVariantMap{{"default", 0.0}, {"min", 0.0}, {"max", 180.0}}},
                  {"mask", flag(false)}},
                 label);
}

// "mode", "width" and "height" have a default but no "min" or "max", so a reader must not count on
// limits for every parameter.
QVariantMap enhanceModel(const QString &label) {
    return model({{"mode", QVariantMap{{"default", QStringLiteral("scale")}}},
                  {"scale", QVariantMap{{"default", 1.0}, {"min", 0.5}, {"max", 6.0}}},
                  {"width", QVariantMap{{"default", 0}}},
                  {"height", QVariantMap{{"default", 0}}},
                  {"param1", fraction(0.5)}},
                 label);
}

QVariantMap buildInfo() {
    return {
        {"Denoise", QVariantMap{{"Low Light", noiseModel("Normal", true)},
                                {"Severe Noise", noiseModel("Strong", true)}}},
        {"Enhance", QVariantMap{{"Standard", enhanceModel("Natural")},
                                {"CGI", enhanceModel("Graphics")},
                                {"Low Resolution", enhanceModel("Low Resolution")}}},
        {"Face Recovery",
         QVariantMap{{"Face Standard", model({{"param1", fraction(0.6)},
                                              {"selectedFaces", QVariantMap{{"default", QVariantList()}}}},
                                             "Standard")}}},
        {"RAW", QVariantMap{{"RAW", rawModel("Normal")},
                            {"RAW Strong", rawModel("Strong")},
                            {"Linear RAW", rawModel("Linear")}}},
        {"Sharpen", QVariantMap{{"Sharpen Motionblur", sharpenModel("Standard")},
                                {"Sharpen Standard", sharpenModel("Lens and motion")}}},
    };
}

// Listed order of the models: QVariantMap sorts its keys, the default model comes first here.
const QMap<QString, QStringList> &modelOrder() {
    // Sorted keys would list Enhance as CGI, Low Resolution, Standard; this list puts Standard
    // first.
    static const QMap<QString, QStringList> order{
        {"Denoise", {"Low Light", "Severe Noise"}},
        {"Enhance", {"Standard", "CGI", "Low Resolution"}},
        {"Face Recovery", {"Face Standard"}},
        {"RAW", {"RAW", "RAW Strong", "Linear RAW"}},
        {"Sharpen", {"Sharpen Motionblur", "Sharpen Standard"}},
    };
    return order;
}

QVariantMap parameterMap(const QString &category, const QString &modelName) {
    // A key missing at any level yields an invalid QVariant, whose toMap() is empty, so an unknown
    // category or model ends as an empty map without a check at each step.
    return ModelInfo::modelParamInfo()
        .value(category)
        .toMap()
        .value(modelName)
        .toMap()
        .value("gui")
        .toMap()
        .value("parameters")
        .toMap();
}

} // namespace

QVariantMap ModelInfo::modelParamInfo() {
    // Built once, even when threads race to the first call. The returned copy shares its data
    // until a caller changes it, which leaves this one as it was.
    static const QVariantMap info = buildInfo();
    return info;
}

QStringList ModelInfo::categories() {
    return modelParamInfo().keys();
}

QStringList ModelInfo::models(const QString &category) {
    return modelOrder().value(category);
}

bool ModelInfo::hasModel(const QString &category, const QString &modelName) {
    return modelOrder().value(category).contains(modelName);
}

QVariant ModelInfo::defaultValue(const QString &category, const QString &modelName,
                                 const QString &parameter) {
    const QVariantMap params = parameterMap(category, modelName);
    // An invalid QVariant marks an unknown parameter, which sets it apart from real defaults such
    // as 0, false or the empty list of "selectedFaces".
    if (!params.contains(parameter))
        return QVariant();
    return params.value(parameter).toMap().value("default");
}

QStringList ModelInfo::parameters(const QString &category, const QString &modelName) {
    // Key order, not the order written above: Enhance gives height, mode, param1, scale, width.
    return parameterMap(category, modelName).keys();
}
