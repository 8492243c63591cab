/*
 * Runs the enabled enhancements over a region of an image, tile by tile, and assembles the result
 * in the source's depth and channel count. Each tile is cut out with a margin of surrounding
 * pixels, converted to floating-point RGB, passed through noise removal, sharpening and face
 * recovery in that order, then resampled or cropped to its own place in the preallocated output.
 * The margin must cover the combined reach of the enabled steps, or tile borders would show. Alpha
 * and the second plane of two-channel sources skip the enhancements and are only resampled or
 * cropped.
 */
#include "enginepipeline.h"

#include "denoiser.h"
#include "facerestorer.h"
#include "sharpener.h"
#include "upscaler.h"

#include "imagedata.h"
#include "parallelstripes_p.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStrongGain = 1.6;
constexpr double kRawNoiseFloor = 1.0;

// The gain multiplies the denoiser's filter strength: noise 5 with strength 0.5 and detail 0
// filters at 5, and at 8 with a strong model.
double noiseGain(const QString &model) {
    return model == QLatin1String("Severe Noise") || model == QLatin1String("RAW Strong") ? kStrongGain : 1.0;
}

/// The colour planes as CV_32FC3 RGB in 0..1 (grey is spread to three planes), and a
/// second plane of two-channel sources kept apart.
cv::Mat toWorking(const cv::Mat &colour, cv::Mat &extra) {
    cv::Mat f(colour.size(), CV_MAKETYPE(CV_32F, colour.channels()));
    const double toUnit = 1.0 / ImageData::getConversionFactor(colour.depth());
    parallelRows(colour.rows, [&](int a, int b) {
        cv::Mat dst = f.rowRange(a, b);
        colour.rowRange(a, b).convertTo(dst, dst.type(), toUnit);
    });
    if (f.channels() == 3)
        return f;
    std::vector<cv::Mat> planes;
    cv::split(f, planes);
    if (planes.size() == 2)
        extra = planes[1];
    cv::Mat rgb;
    cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0]}, rgb);
    return rgb;
}

/// Writes the working planes back in the source's depth and channels into out, in place when
/// out already has that size and type (a view into the result).
void fromWorking(const cv::Mat &rgb, const cv::Mat &extra, int depth, int channels, cv::Mat &out) {
    const double factor = ImageData::getConversionFactor(depth);
    if (channels == 3) {
        out.create(rgb.size(), CV_MAKETYPE(depth, 3));
        parallelRows(rgb.rows, [&](int a, int b) {
            cv::Mat clipped;
            // Filters can overshoot the unit range. Integer depths would saturate in the
            // conversion anyway, but a floating-point result would keep the overshoot.
            cv::min(cv::max(rgb.rowRange(a, b), 0.0), 1.0, clipped);
            cv::Mat dst = out.rowRange(a, b);
            clipped.convertTo(dst, dst.type(), factor);
        });
        return;
    }
    // Grey sources: the three equal planes back to one, plus the kept second plane.
    cv::Mat clipped;
    cv::min(cv::max(rgb, 0.0), 1.0, clipped);
    cv::Mat planes;
    // The grey weights add up to one, so three equal planes return their common value; where
    // colour steps made them differ, this blends them.
    cv::cvtColor(clipped, planes, cv::COLOR_RGB2GRAY);
    if (channels == 2)
        cv::merge(std::vector<cv::Mat>{planes.clone(), extra}, planes);
    planes.convertTo(out, CV_MAKETYPE(depth, channels), factor);
}

cv::Mat alphaToWorking(const cv::Mat &alpha) {
    cv::Mat f;
    alpha.convertTo(f, CV_32F, 1.0 / ImageData::getConversionFactor(alpha.depth()));
    return f;
}

// Keeps references to the images, settings and context, so these must outlive it. run() changes no
// member, and one instance serves all tiles of a call.
class TileProcessor {
public:
    TileProcessor(const cv::Mat &colour, const cv::Mat &alpha, const ProcessingSettings &settings,
                  const EnginePipeline::Context &context, double scale) :
        m_colour(colour),
        m_alpha(alpha), m_settings(settings), m_context(context), m_scale(scale),
        m_margin(EnginePipeline::margin(settings, scale)) {
        for (int index : settings.faces.selected)
            if (index < int(context.faces.size()))
                m_faces.push_back(context.faces[size_t(index)]);
    }

    /// colourOut and alphaOut (empty without alpha) are views of tileOut's place in the result,
    /// written in place.
    void run(const cv::Rect &tile, const cv::Rect &tileOut, cv::Mat &colourOut, cv::Mat &alphaOut) const {
        const cv::Rect bounds(0, 0, m_colour.cols, m_colour.rows);
        // With a margin of 40, a 512-pixel tile at x = 0 reads x from 0 to 552, as the left margin
        // is clipped; the next tile at 512 starts reading at 472. The tile's offset inside the
        // area is thus 0 or 40, which is why the crop below subtracts the area's corner instead of
        // the margin.
        const cv::Rect area = cv::Rect(tile.x - m_margin, tile.y - m_margin, tile.width + 2 * m_margin,
                                       tile.height + 2 * m_margin) &
                              bounds;
        cv::Mat extra;
        cv::Mat rgb = toWorking(m_colour(area), extra);
        applyCategories(rgb, area);
        const bool resize = m_settings.enhance.enabled && std::abs(m_scale - 1.0) > 1e-9;
        auto place = [&](const cv::Mat &m, double detail) {
            if (m.empty())
                return cv::Mat();
            if (resize)
                return Upscaler::resample(m, area.tl(), tileOut, m_scale, m_scale, detail);
            return m(tile - area.tl());
        };
        const double detail = resize ? enhanceDetail() : 0.0;
        const cv::Mat outRgb = place(rgb, detail);
        const cv::Mat outExtra = place(extra, 0.0);
        fromWorking(outRgb, outExtra, m_colour.depth(), m_colour.channels(), colourOut);
        if (!m_alpha.empty()) {
            const cv::Mat a = place(alphaToWorking(m_alpha(area)), 0.0);
            cv::Mat clipped;
            cv::min(cv::max(a, 0.0), 1.0, clipped);
            clipped.convertTo(alphaOut, m_alpha.depth(), ImageData::getConversionFactor(m_alpha.depth()));
        }
    }

private:
    // A detail setting of 0.5 gives the model's base value unchanged, 0.8 for "Low Resolution"; 0
    // gives none and 1 doubles it.
    double enhanceDetail() const {
        const QString &model = m_settings.enhance.model;
        const double base = model == QLatin1String("CGI")              ? 0.6
                            : model == QLatin1String("Low Resolution") ? 0.8
                                                                       : 0.4;
        return base * 2.0 * m_settings.enhance.detail;
    }

    void applyCategories(cv::Mat &rgb, const cv::Rect &area) const {
        const double sigma = m_context.noiseSigma;
        // The floor keeps nearly clean raw files from skipping the filter: at strength 0.2 and
        // detail 0.2 with the normal gain, noise 0.4 gives a filter strength of 0.26, below the
        // denoiser's cut-off of 0.3, while the floor of 1.0 gives 0.66.
        if (m_settings.raw.enabled)
            Denoiser::apply(rgb, area.tl(), std::max(sigma, kRawNoiseFloor), m_settings.raw.strength,
                            m_settings.raw.detail, noiseGain(m_settings.raw.model));
        if (m_settings.denoise.enabled)
            Denoiser::apply(rgb, area.tl(), sigma, m_settings.denoise.strength, m_settings.denoise.detail,
                            noiseGain(m_settings.denoise.model));
        // Sharpening is told how much noise is left to expect: measured noise of 5 counts as 1.5
        // after a noise removal step and as 5 without one.
        const double residualNoise =
            (m_settings.raw.enabled || m_settings.denoise.enabled) ? 0.3 * sigma : sigma;
        if (m_settings.sharpen.enabled) {
            cv::Mat weight;
            // The mask is cut to the same area as the pixels, so it must have the full image's
            // size. Without a mask the weight stays empty and the subject-only setting has no
            // effect.
            if (m_settings.sharpen.subjectOnly && !m_context.subjectMask.empty())
                weight = m_context.subjectMask(area);
            const auto &s = m_settings.sharpen;
            if (s.model == QLatin1String("Sharpen Standard")) {
                Sharpener::unsharpMask(rgb, std::max(s.lensBlur, s.motionBlur), s.clarity, residualNoise,
                                       weight);
            } else {
                // Clarity is added once: by the motion step when it ran, else by the restoration.
                const bool deblurred =
                    Sharpener::deblurMotion(rgb, s.motionBlur * EnginePipeline::kMaxMotionPx, s.angle,
                                            s.strength, s.clarity, residualNoise, weight);
                // The blur settings are fractions of the longest motion and widest defocus, the
                // inverse of Autopilot's scaling, and become pixels again here.
                Sharpener::restoreDefocus(rgb, s.lensBlur * Sharpener::kMaxDefocusPx, s.strength,
                                          deblurred ? 0.0 : s.clarity, residualNoise, weight);
            }
        }
        if (m_settings.faces.enabled && !m_faces.empty())
            FaceRestorer::apply(rgb, area.tl(), m_faces, m_settings.faces.strength);
    }

    const cv::Mat &m_colour;
    const cv::Mat &m_alpha;
    const ProcessingSettings &m_settings;
    const EnginePipeline::Context &m_context;
    double m_scale;
    int m_margin;
    std::vector<cv::Rect> m_faces;
};

} // namespace

cv::Mat EnginePipeline::toRgb(const cv::Mat &colour) {
    cv::Mat extra;
    return toWorking(colour, extra);
}

// The reaches add up because the steps run one after another, each reading pixels the previous one
// already spread. The denoiser reaches 2 + 3 + 16 + 2 = 23 pixels, so denoising alone needs 27 and
// RAW with denoising 50. A new step in the tile processing has to add its reach here.
int EnginePipeline::margin(const ProcessingSettings &settings, double scale) {
    int m = 4;
    if (settings.raw.enabled)
        m += Denoiser::supportRadius();
    if (settings.denoise.enabled)
        m += Denoiser::supportRadius();
    if (settings.sharpen.enabled)
        m += Sharpener::supportRadius(settings.sharpen.model != QLatin1String("Sharpen Standard"));
    if (settings.faces.enabled)
        m += FaceRestorer::supportRadius();
    if (settings.enhance.enabled)
        m += Upscaler::supportRadius(scale);
    return m;
}

EnginePipeline::Result EnginePipeline::process(const cv::Mat &colour, const cv::Mat &alpha,
                                               const cv::Rect &region, const ProcessingSettings &settings,
                                               const Context &context, Output &out, QString &error,
                                               const Progress &progress, int tileSize) {
    out = Output();
    if (colour.empty() || colour.channels() > 3) {
        error = QStringLiteral("Cannot process an empty image");
        return Result::Failed;
    }
    const cv::Rect bounds(0, 0, colour.cols, colour.rows);
    // A region reaching partly outside the image is refused, not clipped, so the output always
    // matches what the caller asked for.
    if (region.width <= 0 || region.height <= 0 || (region & bounds) != region) {
        error = QStringLiteral("Region %1,%2 %3x%4 lies outside the %5x%6 image")
                    .arg(region.x)
                    .arg(region.y)
                    .arg(region.width)
                    .arg(region.height)
                    .arg(colour.cols)
                    .arg(colour.rows);
        return Result::Failed;
    }
    if (!alpha.empty() && alpha.size() != colour.size()) {
        error = QStringLiteral("Alpha plane does not match the image size");
        return Result::Failed;
    }
    // Taken from the whole image's size, not the region's, so a partial region comes out at the
    // same scale as the full picture.
    const double scale = settings.outputScale(colour.cols, colour.rows);
    // Must stay the same test as in TileProcessor::run, or the tiles would not fit the output
    // allocated here.
    const bool resize = settings.enhance.enabled && std::abs(scale - 1.0) > 1e-9;
    out.scale = resize ? scale : 1.0;
    out.outputRect = resize ? Upscaler::outputRect(region, scale, scale) : region;
    out.colour.create(out.outputRect.size(), colour.type());
    if (!alpha.empty())
        out.alpha.create(out.outputRect.size(), alpha.type());

    const TileProcessor processor(colour, alpha, settings, context, scale);
    const int step = std::max(16, tileSize);
    // Rounded up so that the last tile takes the remainder: a width of 1000 with step 512 gives
    // two tiles, 512 and 488 wide.
    const int tilesX = (region.width + step - 1) / step;
    const int tilesY = (region.height + step - 1) / step;
    int done = 0;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            const cv::Rect tile(region.x + tx * step, region.y + ty * step,
                                std::min(step, region.width - tx * step),
                                std::min(step, region.height - ty * step));
            const cv::Rect tileOut = resize ? Upscaler::outputRect(tile, scale, scale) : tile;
            // The tile is written straight into its place in the result.
            const cv::Rect at = tileOut - out.outputRect.tl();
            // These headers share the result's pixels. The processor has to produce exactly this
            // size and type, since a reallocation would leave the tile's pixels outside the
            // result.
            cv::Mat c = out.colour(at);
            cv::Mat a = out.alpha.empty() ? cv::Mat() : out.alpha(at);
            processor.run(tile, tileOut, c, a);
            ++done;
            // Asked after each finished tile, so canceling leaves the output partly filled, and
            // refusing even the final call at 1.0 returns Canceled.
            if (progress && !progress(double(done) / (tilesX * tilesY)))
                return Result::Canceled;
        }
    }
    return Result::Done;
}
