#pragma once

#include <QMetaType>
#include <QRect>
#include <QSize>

#include <texiftoolmetadata.h>

#include <opencv2/core.hpp>

#include <memory>

struct lfCamera;
struct lfDatabase;
struct lfLens;
struct lfModifier;

/// Corrects the geometric distortion and lateral chromatic aberration of one image size
/// with the lens database. The constructor finds camera and lens and the picture area of the
/// corrected image; the per-channel remap tables are made where they are used, band by band.
/// Afterwards the object is immutable and `apply`/`fillRoi` may be called from any thread.
/// The process-wide database is loaded once, by the first object made or beforehand by
/// `preloadDatabase`.
class LensCorrection {
public:
    LensCorrection(const TMetadata &metadata, QSize size);

    /// Starts loading the lens database on a thread of its own, unless it is loaded or being
    /// loaded, and returns at once; the first correction made waits for it. The load holds the
    /// process's locale lock alone, so interpreters wait for it and it for them. Needs the
    /// application object (the database lies beside the program). The process may end while
    /// it loads.
    static void preloadDatabase();
    ~LensCorrection();
    LensCorrection(const LensCorrection &) = delete;
    LensCorrection &operator=(const LensCorrection &) = delete;

    /// True once camera and lens were found.
    bool isInitialized() const { return m_initialized; }
    /// The part of the corrected image that holds picture everywhere; null until built.
    QRect cropRect() const { return m_cropRect; }

    /// Corrects image in place; image holds the pixels of region of the full image, or the
    /// whole image when region is invalid. A fourth channel is carried unchanged.
    void apply(cv::Mat &image, QSize size, QRect region) const;
    /// The source rectangle needed to correct region, inside the image; region itself
    /// when not initialized.
    QRect fillRoi(QRect region, QSize size) const;
    /// A modifier built and initialised as the tables are.
    std::unique_ptr<lfModifier> getMod(const lfCamera *camera, const lfLens *lens) const;

private:
    void loadLensData();
    void findCropRect();
    void applyCorrection(const lfCamera *camera, const lfLens *lens, cv::Mat &image, QSize size,
                         QRect region) const;
    QRect findFillRoi(const lfCamera *camera, const lfLens *lens, QSize size, QRect region) const;

    TExifToolMetadata m_metadata;
    QSize m_size;
    QRect m_cropRect;
    const lfCamera **m_cameras = nullptr;
    const lfLens **m_lenses = nullptr;
    bool m_initialized = false;
    std::unique_ptr<lfModifier> m_modifier;
};

Q_DECLARE_METATYPE(std::shared_ptr<LensCorrection>)
