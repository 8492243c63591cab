/*
 * Finds the main subject of an image as a float mask and offers the operations that edit, soften
 * and measure such a mask. Detection works on a shrunken copy: a saliency map provides the seeds,
 * GrabCut refines them, and the result is scaled up to full size as zeros and ones. Brush strokes
 * change a mask in place, while feathering returns a new one. The two measuring methods count a
 * pixel as subject from 0.5 upwards, so they also work on a feathered mask.
 */
#include "subjectmasker.h"

#include "imageanalysis.h"
#include "parallelstripes_p.h"

#include <QVariantMap>

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr int kWorkSide = 320;
constexpr int kGrabCutIterations = 3;
constexpr double kFeatherDiagonalFraction = 0.02;
constexpr uint64 kSegmentationSeed = 0x5eed;

// Sets the mask to one value wherever the pixel's label is marked in a lookup table. Labels and
// table are held by reference and must outlive the loop. Each range writes only its own rows, so
// no lock is needed.
class ParallelStroke : public cv::ParallelLoopBody {
public:
    ParallelStroke(cv::Mat mask, const cv::Mat &labels, const std::vector<uchar> &member, float value) :
        m_mask(mask), m_labels(labels), m_member(member), m_value(value) {}
    void operator()(const cv::Range &rows) const override {
        cv::Mat mask = m_mask; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *m = mask.ptr<float>(r);
            const auto *l = m_labels.ptr<quint16>(r);
            for (int x = 0; x < m_mask.cols; ++x)
                if (l[x] < m_member.size() && m_member[l[x]])
                    m[x] = m_value;
        }
    }

private:
    cv::Mat m_mask;
    const cv::Mat &m_labels;
    const std::vector<uchar> &m_member;
    float m_value;
};

} // namespace

// Expects rgb as floats in 0..1 and faces in fullSize coordinates; the faces matter only for the
// "Portrait" model.
cv::Mat SubjectMasker::detect(const cv::Mat &rgb, cv::Size fullSize, const QString &model, double sensitivity,
                              const std::vector<cv::Rect> &faces) {
    // The empty mask is made only where it is the answer: the segmentation's own mask replaces
    // it, and filling a full-size plane is a pass over every pixel on this thread.
    const auto nothing = [&] { return cv::Mat(cv::Mat::zeros(fullSize, CV_32F)); };
    if (rgb.empty() || model == QLatin1String("none"))
        return nothing();
    const cv::Mat small = ImageAnalysis::shrunk(rgb, kWorkSide);
    // Converts fullSize coordinates to the small image: 320 columns for a width of 6400 give 0.05,
    // so a face at x = 2000 lands at 100.
    const double scale = double(small.cols) / fullSize.width;
    cv::Mat bgr8;
    small.convertTo(bgr8, CV_8U, 255.0);
    cv::cvtColor(bgr8, bgr8, cv::COLOR_RGB2BGR);

    cv::Mat saliency;
    auto detector = cv::saliency::StaticSaliencySpectralResidual::create();
    if (!detector->computeSaliency(bgr8, saliency) || saliency.empty())
        return nothing();
    saliency.convertTo(saliency, CV_32F);
    cv::GaussianBlur(saliency, saliency, cv::Size(), 3.0);
    cv::normalize(saliency, saliency, 0, 1, cv::NORM_MINMAX);
    cv::Scalar mean, dev;
    cv::meanStdDev(saliency, mean, dev);
    // Landscapes keep a wider subject; a higher sensitivity lowers the threshold.
    const double spread = model == QLatin1String("Landscape") ? 0.5 : 1.0;
    // std::clamp would pass a NaN on into the threshold, so a sensitivity that is not finite
    // becomes the middle value.
    const double s = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) : 0.5;
    // At s = 0.5 the threshold is the mean plus 0.5 deviations, or plus 0.25 for "Landscape".
    const double threshold = mean[0] + (1.5 - 2.0 * s) * spread * dev[0];

    cv::Mat seeds(small.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    seeds.setTo(cv::GC_PR_FGD, saliency > threshold);
    // The frame is marked as certain background, which GrabCut never changes, whereas the probable
    // labels inside it may flip. A 320 x 240 image gets a frame of 6 pixels.
    const int border = std::max(1, std::min(small.cols, small.rows) / 40);
    seeds.rowRange(0, border).setTo(cv::GC_BGD);
    seeds.rowRange(small.rows - border, small.rows).setTo(cv::GC_BGD);
    seeds.colRange(0, border).setTo(cv::GC_BGD);
    seeds.colRange(small.cols - border, small.cols).setTo(cv::GC_BGD);
    if (model == QLatin1String("Portrait")) {
        const cv::Rect all(0, 0, small.cols, small.rows);
        for (const cv::Rect &f : faces) {
            const cv::Rect face(int(f.x * scale), int(f.y * scale), int(f.width * scale),
                                int(f.height * scale));
            // A face of 40 x 40 at (100, 50) gives a body of 80 x 160 at (80, 50). The face is
            // written after the body, which covers it, or it would be only probable foreground.
            // Both are clipped because a region outside the matrix throws.
            const cv::Rect body(face.x - face.width / 2, face.y, face.width * 2, face.height * 4);
            seeds(body & all).setTo(cv::GC_PR_FGD);
            seeds(face & all).setTo(cv::GC_FGD);
        }
    }
    // GrabCut needs foreground samples to build its colour model, so it is not run without any.
    if (cv::countNonZero(seeds == cv::GC_PR_FGD) + cv::countNonZero(seeds == cv::GC_FGD) == 0)
        return nothing();
    cv::Mat bgdModel, fgdModel;
    // GrabCut draws on OpenCV's random generator when it initialises its models; a fixed state
    // makes equal input give an equal mask.
    cv::theRNG().state = kSegmentationSeed;
    cv::grabCut(bgr8, seeds, cv::Rect(), bgdModel, fgdModel, kGrabCutIterations, cv::GC_INIT_WITH_MASK);
    cv::Mat foreground = (seeds == cv::GC_FGD) | (seeds == cv::GC_PR_FGD);
    cv::Mat smallMask;
    foreground.convertTo(smallMask, CV_32F, 1.0 / 255.0);
    cv::Mat mask;
    // Linear interpolation followed by the cut at 0.5 gives a smoother outline than enlarging hard
    // pixels, and the mask is still binary.
    cv::resize(smallMask, mask, fullSize, 0, 0, cv::INTER_LINEAR);
    cv::threshold(mask, mask, 0.5, 1.0, cv::THRESH_BINARY);
    return mask;
}

// Strokes take effect in list order, so the later one wins where two overlap.
void SubjectMasker::applyStrokes(cv::Mat &mask, const QVariantList &strokes, const LabelSource &labelsFor) {
    for (const QVariant &s : strokes) {
        const QVariantMap stroke = s.toMap();
        const double brushSize = stroke.value("brushSize").toDouble();
        // The negated test also skips NaN and a missing size, which reads as 0.
        if (!(brushSize > 0) || !std::isfinite(brushSize))
            continue;
        const cv::Mat labels = labelsFor(brushSize);
        // The loop reads labels with the mask's rows and columns, so a label map of another size
        // cannot be used.
        if (labels.size() != mask.size())
            continue;
        std::vector<uchar> member(32768, 0);
        for (const QVariant &index : stroke.value("indices").toList()) {
            const int i = index.toInt();
            if (i >= 0 && i < int(member.size()))
                member[size_t(i)] = 1;
        }
        // Any mode other than "sub", including a missing one, adds to the subject.
        const float value = stroke.value("mode").toString() == QLatin1String("sub") ? 0.0f : 1.0f;
        parallelLoop(cv::Range(0, mask.rows), ParallelStroke(mask, labels, member, value));
    }
}

cv::Mat SubjectMasker::feather(const cv::Mat &mask, double feathering) {
    const double diagonal = std::hypot(mask.cols, mask.rows);
    const double amount = std::isfinite(feathering) ? std::clamp(feathering, 0.0, 1.0) : 0.0;
    // The blur scales with the image: 4000 x 3000 has a diagonal of 5000, so a feathering of 0.5
    // gives a sigma of 50 pixels.
    const double sigma = amount * kFeatherDiagonalFraction * diagonal;
    if (sigma < 0.3)
        return mask.clone();
    cv::Mat out;
    cv::GaussianBlur(mask, out, cv::Size(), sigma, sigma, cv::BORDER_REFLECT_101);
    return out;
}

double SubjectMasker::coverage(const cv::Mat &mask) {
    if (mask.empty())
        return 0;
    std::atomic<qint64> covered = 0;
    // Each range adds a whole count once, so the total does not depend on the order in which
    // threads finish.
    parallelRows(mask.rows, [&](int a, int b) { covered += cv::countNonZero(mask.rowRange(a, b) >= 0.5); });
    return double(covered) / double(mask.total());
}

cv::Rect SubjectMasker::boundingBox(const cv::Mat &mask) {
    if (mask.empty())
        return cv::Rect();
    std::mutex lock;
    cv::Rect box;
    parallelRows(mask.rows, [&](int a, int b) {
        // boundingRect counts rows from the start of the range, so the result is moved down by a:
        // row 5 of a range starting at 100 is row 105.
        const cv::Rect part = cv::boundingRect(mask.rowRange(a, b) >= 0.5) + cv::Point(0, a);
        if (part.empty())
            return;
        // Only the merge is locked; the scan runs in parallel, and a union comes out the same in
        // any order.
        const std::lock_guard<std::mutex> guard(lock);
        box = box.empty() ? part : box | part;
    });
    return box;
}
