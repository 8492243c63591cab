#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

/// Autopilot's choice of enhancements, apart from measuring the image and from the settings
/// map: `decide` turns measurements into a proposal with no other input, `settings` and
/// `problems` encode a proposal as the engine reports it. Value functions; any thread.
class AutoPilotDecision {
public:
    /// What was measured of one image and what the caller asked for.
    struct Measurements {
        bool raw = false;          // a camera raw file
        double lumaNoise = 0;      // noise standard deviation on the 8-bit scale
        double chromaNoise = 0;    // the same, of the colour difference
        double blurWidthPx = 0;    // defocus-like blur beyond a sharp photograph's, Gaussian sigma
        double motionLengthPx = 0; // 0 when no motion blur stands out
        double motionAngleDeg = 0;
        int width = 0; // of the image
        int height = 0;
        double outputScale = 1;   // of the caller's Enhance settings
        QStringList sharpenBlurs; // blur levels ("low", "medium", "high") to sharpen
        int faceCount = -1;       // -1 when faces were not looked for
    };

    /// The proposal; levels are 0 low, 1 medium, 2 high.
    struct Proposal {
        bool raw = false;
        int noiseLevel = 0;
        int blurLevel = 0;
        bool lumaNoise = false; // the noise is mostly in the luminance
        bool denoise = false;
        bool severeNoise = false;
        double denoiseStrength = 0.2;
        bool sharpen = false;
        bool motionSharpen = false; // sharpen motion blur rather than lens blur
        double motionBlur = 0;      // 0 to 1 of the longest motion the engine removes
        double motionAngle = 0;     // half turns
        double lensBlur = 0;        // 0 to 1 of the widest defocus the engine restores
        double sharpenStrength = 0; // of the restoration, following the blur
        int faceCount = -1;
        bool upscale = false;
    };

    static Proposal decide(const Measurements &measured);
    /// Whether a noise or blur finding at level stays turned on beside an output scale for an
    /// image of width by height: upscaled images keep only high levels, and only when large.
    static bool keptBesideUpscaling(int level, double outputScale, int width, int height);

    /// The settings map of category maps. enhance is the caller's Enhance category map, whose
    /// parameters are kept; its model is kept when the engine has it.
    static QVariantMap settings(const Proposal &proposal, const QVariantMap &enhance);
    /// Adds the proposal's entries to the problems map.
    static void addProblems(const Proposal &proposal, QVariantMap &problems);
};
