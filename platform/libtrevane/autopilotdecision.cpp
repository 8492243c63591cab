#include "autopilotdecision.h"

#include "enginepipeline.h"
#include "modelinfo.h"
#include "sharpener.h"

#include <algorithm>
#include <cmath>

namespace {

// Noise on the 8-bit scale at which Autopilot removes noise, and its level boundaries.
constexpr double kDenoiseFrom = 2.5;
constexpr double kMediumNoise = 4.0;
constexpr double kHighNoise = 8.0;
// Blur width boundaries of the blur levels, in pixels.
constexpr double kMediumBlurPx = 0.5;
constexpr double kHighBlurPx = 1.2;
// Strength of a full restoration, reached from the width where the measure is sure of a blur;
// below it the strength falls to none at the width a sharp photograph may measure.
constexpr double kFullRestoration = 0.5;
constexpr double kSureBlurPx = 0.7;
constexpr double kUnsureBlurPx = 0.4;
// Autopilot's Clarity for the restoring model: the least the slider holds, as local
// contrast added on top of a restoration takes the photograph away from its sharp self.
constexpr double kRestoringClarity = 0.01;
// Upscaled images are denoised and sharpened only when large and badly off: the upscaler
// cleans small ones itself.
constexpr int kUpscaleMinSide = 1024;

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

int level(double value, double medium, double high) {
    return value < medium ? 0 : value < high ? 1 : 2;
}

QVariantMap categoryMap(const QString &category, const QString &model, bool enabled,
                        const QVariantMap &params) {
    return {{"category", category}, {"model", model}, {"enabled", enabled}, {"params", params}};
}

} // namespace

AutoPilotDecision::Proposal AutoPilotDecision::decide(const Measurements &measured) {
    static const QStringList blurNames{"low", "medium", "high"};
    const double sigma = measured.lumaNoise;
    Proposal p;
    p.raw = measured.raw;
    p.noiseLevel = level(sigma, kMediumNoise, kHighNoise);
    // A cepstral trough beyond the longest motion the engine removes is a pattern's repeat
    // (a checkerboard, a fence) or a blur nothing here takes away: neither is proposed.
    const double motionPx =
        measured.motionLengthPx <= EnginePipeline::kMaxMotionPx ? measured.motionLengthPx : 0.0;
    // A motion blur of length L spreads an edge as far as a Gaussian of sigma L / sqrt(12).
    const double motionWidthPx = motionPx / std::sqrt(12.0);
    p.blurLevel = level(std::max(measured.blurWidthPx, motionWidthPx), kMediumBlurPx, kHighBlurPx);
    p.lumaNoise = measured.chromaNoise < 0.6 * sigma;
    p.denoise = measured.raw || sigma >= kDenoiseFrom;
    p.sharpen = measured.sharpenBlurs.contains(blurNames[p.blurLevel]);
    p.denoise =
        p.denoise && keptBesideUpscaling(p.noiseLevel, measured.outputScale, measured.width, measured.height);
    p.sharpen =
        p.sharpen && keptBesideUpscaling(p.blurLevel, measured.outputScale, measured.width, measured.height);
    p.severeNoise = sigma >= kHighNoise;
    p.denoiseStrength = std::clamp(round2(0.2 + sigma / 25.0), 0.2, 1.0);
    p.motionSharpen = motionPx > 0;
    p.motionBlur = round2(motionPx / EnginePipeline::kMaxMotionPx);
    p.motionAngle = std::round(measured.motionAngleDeg / 180.0 * 1000.0) / 1000.0;
    p.lensBlur = round2(std::min(1.0, measured.blurWidthPx / Sharpener::kMaxDefocusPx));
    const double sureness =
        std::clamp((measured.blurWidthPx - kUnsureBlurPx) / (kSureBlurPx - kUnsureBlurPx), 0.0, 1.0);
    p.sharpenStrength = round2(kFullRestoration * sureness);
    p.faceCount = measured.faceCount;
    p.upscale = std::abs(measured.outputScale - 1.0) > 1e-9;
    return p;
}

bool AutoPilotDecision::keptBesideUpscaling(int level, double outputScale, int width, int height) {
    if (outputScale <= 1)
        return true;
    return level >= 2 && std::min(width, height) >= kUpscaleMinSide;
}

QVariantMap AutoPilotDecision::settings(const Proposal &p, const QVariantMap &enhance) {
    QVariantMap settings;
    settings.insert("Denoise",
                    categoryMap("Denoise", p.severeNoise ? "Severe Noise" : "Low Light", p.denoise && !p.raw,
                                {{"param1", p.denoiseStrength}, {"param2", 0.2}, {"auto", !p.raw}}));
    settings.insert("RAW", categoryMap("RAW", p.severeNoise ? "RAW Strong" : "RAW", p.denoise && p.raw,
                                       {{"param1", p.denoiseStrength},
                                        {"param2", 0.2},
                                        {"param1_strong", round2(std::min(1.0, p.denoiseStrength + 0.2))},
                                        {"param2_strong", 0.2},
                                        {"auto", p.raw}}));
    // One model restores both kinds of blur; a found motion blur is removed alone, as what
    // the width measure finds in its streaks is the motion again.
    const QVariantMap sharpen = p.motionSharpen
                                    ? QVariantMap{{"param1", 0.2},          {"param2", 0.7},
                                                  {"lensblur", 0.0},        {"motionblur", p.motionBlur},
                                                  {"angle", p.motionAngle}, {"mask", false}}
                                    : QVariantMap{{"param1", kRestoringClarity},
                                                  {"param2", p.sharpenStrength},
                                                  {"lensblur", p.lensBlur},
                                                  {"motionblur", 0.0},
                                                  {"angle", 0.0},
                                                  {"mask", false}};
    settings.insert("Sharpen", categoryMap("Sharpen", "Sharpen Motionblur", p.sharpen, sharpen));
    QVariantMap faceParams{{"param1", 0.6}};
    if (p.faceCount >= 0) {
        QVariantList selected;
        for (int i = 0; i < p.faceCount; ++i)
            selected.append(i);
        faceParams.insert("selectedFaces", selected);
    }
    settings.insert("Face Recovery",
                    categoryMap("Face Recovery", "Face Standard", p.faceCount > 0, faceParams));
    QVariantMap enhanceParams = enhance.value("params").toMap();
    enhanceParams.insert("updated", false);
    const QString enhanceModel = enhance.value("model").toString();
    settings.insert("Enhance",
                    categoryMap("Enhance",
                                ModelInfo::hasModel("Enhance", enhanceModel) ? enhanceModel : "Standard",
                                p.upscale, enhanceParams));
    return settings;
}

void AutoPilotDecision::addProblems(const Proposal &p, QVariantMap &problems) {
    problems.insert("noise_level", p.noiseLevel);
    problems.insert("blur_level", p.blurLevel);
    problems.insert("isLumaNoise", p.lumaNoise);
    problems.insert("denoise_status", p.denoise);
    problems.insert("sharpen_status", p.sharpen);
}
