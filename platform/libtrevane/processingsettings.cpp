/*
 * Turns the loosely typed controls map into finite, range-limited numbers and answers questions
 * about the result. The static reader first rejects enabled entries under unknown keys, then takes
 * the categories one after another through a small helper class, which fills in missing models and
 * parameters from ModelInfo. The first failure ends the reading with a message in error. The two
 * const queries work later on the filled value alone and do not go back to the map.
 */
#include "processingsettings.h"

#include "modelinfo.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxSidePx = 32000;
constexpr double kMinScale = 0.5;

// Keys that may stand beside the categories in a controls map; the unknown-category check in
// fromControls passes over them even when their map says enabled.
const QSet<QString> &nonCategoryKeys() {
    static const QSet<QString> keys{"autoPilot", "autoPilotSettings", "subjectSettings"};
    return keys;
}

/// Reads one category map: enabled flag, model (the default model when empty) and checks.
class CategoryReader {
public:
    CategoryReader(const QString &category, const QVariantMap &map) : m_category(category), m_map(map) {
        m_enabled = map.value("enabled").toBool();
        m_model = map.value("model").toString();
        // The model must be settled before any parameter is read, since defaults are looked up per
        // model. If the category lists no models, the name stays empty.
        if (m_model.isEmpty())
            m_model = ModelInfo::models(category).value(0);
        m_params = map.value("params").toMap();
    }

    bool enabled() const { return m_enabled; }
    const QString &model() const { return m_model; }

    // A disabled category passes with an unknown model name, so a stale entry that is switched off
    // does not make the whole map fail.
    bool checkModel(QString &error) const {
        if (!m_enabled || ModelInfo::hasModel(m_category, m_model))
            return true;
        error = QStringLiteral("Unknown model \"%1\" in category \"%2\"").arg(m_model, m_category);
        return false;
    }

    // Takes the map's value, then the model default, then lo when neither exists. Values out of
    // range are clamped rather than refused: with limits 0 and 1, 1.7 becomes 1. Only a value that
    // is not a finite number fails, and out is then left untouched.
    bool number(const QString &name, double lo, double hi, double &out, QString &error) const {
        QVariant value = m_params.value(name);
        if (!value.isValid() || value.isNull())
            value = ModelInfo::defaultValue(m_category, m_model, name);
        if (!value.isValid()) {
            out = lo;
            return true;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        // Text such as "nan" converts successfully, and std::clamp would let a NaN through, so
        // finiteness is tested separately.
        if (!ok || !std::isfinite(v)) {
            error = QStringLiteral("Invalid value for parameter \"%1\" of \"%2\"").arg(name, m_category);
            return false;
        }
        out = std::clamp(v, lo, hi);
        return true;
    }

    bool fraction(const QString &name, double &out, QString &error) const {
        return number(name, 0.0, 1.0, out, error);
    }

    bool flag(const QString &name) const {
        const QVariant value = m_params.value(name);
        return value.isValid() ? value.toBool() : ModelInfo::defaultValue(m_category, m_model, name).toBool();
    }

    // Bypasses the model defaults: an absent parameter gives an invalid variant, which lets the
    // caller tell absent from set.
    QVariant raw(const QString &name) const { return m_params.value(name); }

private:
    QString m_category;
    QVariantMap m_map;
    bool m_enabled = false;
    QString m_model;
    QVariantMap m_params;
};

bool readNoise(const QString &category, const QVariantMap &map, ProcessingSettings::Noise &out,
               QString &error) {
    const CategoryReader r(category, map);
    if (!r.checkModel(error))
        return false;
    out.enabled = r.enabled();
    out.model = r.model();
    // This model keeps its two parameters under names of their own; reading the plain names would
    // miss the values set for it.
    const bool strong = out.model == QLatin1String("RAW Strong");
    return r.fraction(strong ? "param1_strong" : "param1", out.strength, error) &&
           r.fraction(strong ? "param2_strong" : "param2", out.detail, error);
}

} // namespace

bool ProcessingSettings::fromControls(const QVariantMap &controls, ProcessingSettings &out, QString &error) {
    // Starting from a fresh value keeps settings of an earlier call from surviving. After a
    // failure out holds whatever was read up to that point.
    out = ProcessingSettings();
    const QStringList known = ModelInfo::categories();
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        if (known.contains(it.key()) || nonCategoryKeys().contains(it.key()))
            continue;
        // An unknown key that is disabled, or whose value is not a map, is ignored.
        if (it.value().toMap().value("enabled").toBool()) {
            error = QStringLiteral("Unknown category \"%1\"").arg(it.key());
            return false;
        }
    }
    out.subjectSettings = controls.value("subjectSettings").toMap();

    if (!readNoise("RAW", controls.value("RAW").toMap(), out.raw, error) ||
        !readNoise("Denoise", controls.value("Denoise").toMap(), out.denoise, error))
        return false;

    const CategoryReader sharpen("Sharpen", controls.value("Sharpen").toMap());
    if (!sharpen.checkModel(error))
        return false;
    out.sharpen.enabled = sharpen.enabled();
    out.sharpen.model = sharpen.model();
    out.sharpen.subjectOnly = sharpen.flag("mask");
    if (!sharpen.fraction("param2", out.sharpen.strength, error) ||
        !sharpen.fraction("param1", out.sharpen.clarity, error) ||
        !sharpen.fraction("lensblur", out.sharpen.lensBlur, error) ||
        !sharpen.fraction("motionblur", out.sharpen.motionBlur, error) ||
        !sharpen.number("angle", 0.0, 180.0, out.sharpen.angle, error))
        return false;
    // For this model "noise" replaces the clarity just read from "param1", so this step has to
    // come after that one.
    if (out.sharpen.model == QLatin1String("Sharpen Standard") &&
        !sharpen.fraction("noise", out.sharpen.clarity, error))
        return false;

    const CategoryReader faces("Face Recovery", controls.value("Face Recovery").toMap());
    if (!faces.checkModel(error) || !faces.fraction("param1", out.faces.strength, error))
        return false;
    out.faces.enabled = faces.enabled();
    const QVariantList selected = faces.raw("selectedFaces").toList();
    for (const QVariant &v : selected) {
        bool ok = false;
        const int index = v.toInt(&ok);
        // Entries that are not integers, negative ones and repeats are dropped and the order is
        // kept: 2, -1, 2, 0 becomes 2, 0.
        if (ok && index >= 0 && !out.faces.selected.contains(index))
            out.faces.selected.append(index);
    }

    const CategoryReader enhance("Enhance", controls.value("Enhance").toMap());
    if (!enhance.checkModel(error))
        return false;
    out.enhance.enabled = enhance.enabled();
    out.enhance.model = enhance.model();
    out.enhance.mode = enhance.raw("mode").toString();
    double width = 0;
    double height = 0;
    // The limit of 1e9 keeps width and height within int for the conversions below.
    if (!enhance.number("scale", 0.0, 1e6, out.enhance.scale, error) ||
        !enhance.number("width", 0.0, 1e9, width, error) ||
        !enhance.number("height", 0.0, 1e9, height, error) ||
        !enhance.fraction("param1", out.enhance.detail, error))
        return false;
    // Without an explicit scale the factor is 1, whatever default number() found for the model.
    if (!enhance.raw("scale").isValid())
        out.enhance.scale = 1;
    out.enhance.width = int(width);
    out.enhance.height = int(height);
    return true;
}

// Face recovery counts only with at least one face selected.
bool ProcessingSettings::anyEnabled() const {
    return raw.enabled || denoise.enabled || sharpen.enabled ||
           (faces.enabled && !faces.selected.isEmpty()) || enhance.enabled;
}

double ProcessingSettings::outputScale(int imageWidth, int imageHeight) const {
    if (!enhance.enabled || imageWidth <= 0 || imageHeight <= 0)
        return 1;
    double s = enhance.scale;
    if (enhance.mode == QLatin1String("width") && enhance.width > 0)
        s = double(enhance.width) / imageWidth;
    else if (enhance.mode == QLatin1String("height") && enhance.height > 0)
        s = double(enhance.height) / imageHeight;
    // Written as a negation so that a NaN would also fall back to 1, as a scale of 0 does.
    if (!(s > 0))
        s = 1;
    // The longer side sets the limit: 4000 x 3000 may grow by 8. For a side of 80000 the limit is
    // 0.4, below kMinScale, so the lower bound drops to it as well; std::clamp requires its lower
    // bound not to exceed the upper.
    const double maxScale = double(kMaxSidePx) / std::max(imageWidth, imageHeight);
    return std::clamp(s, std::min(kMinScale, maxScale), maxScale);
}
