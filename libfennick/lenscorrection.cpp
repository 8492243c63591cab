#include "lenscorrection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <lensfun.h>
#include <processlocalelock.h>

#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString databasePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/lensfun/db");
}

std::unique_ptr<lfDatabase> loadDatabase(const QString &path) {
    auto database = std::make_unique<lfDatabase>();
    bool loaded = false;
    {
        // Loading sets the process's numeric locale for a while, which an embedded interpreter
        // cannot bear while it starts or runs.
        const std::unique_lock<ProcessLocaleLock> alone(ProcessLocaleLock::instance());
        loaded = database->LoadDirectory(QFile::encodeName(path).constData());
    }
    if (loaded)
        qInfo() << "Loaded lensfun database from" << path;
    else if (!QFileInfo(path).isDir())
        qCritical() << "Could not find lensfun database at path:" << path;
    else
        qCritical() << "Could not load lensfun database at path due to invalid format:" << path;
    return database;
}

/// The process-wide lens database: loaded once, by whoever needs it first or beforehand on a
/// thread of its own, which is joined before the database goes (the process may end while it
/// loads; the exiting thread never holds the locale lock that the load waits for).
class DatabaseLoader {
public:
    ~DatabaseLoader() {
        if (m_thread.joinable())
            m_thread.join();
    }

    void preload() {
        // Asked for again, it returns at once, never waiting for a load in progress.
        if (m_preloadAsked.exchange(true))
            return;
        const QMutexLocker lock(&m_mutex);
        // The database is looked at only when no thread can be writing it.
        if (m_thread.joinable() || m_database)
            return;
        // The loading thread never takes the mutex, so a waiter may join it holding the mutex.
        m_thread = std::thread([this, path = databasePath()] { m_database = loadDatabase(path); });
    }

    const lfDatabase &get() {
        const QMutexLocker lock(&m_mutex);
        if (m_thread.joinable())
            m_thread.join();
        if (!m_database)
            m_database = loadDatabase(databasePath());
        return *m_database;
    }

private:
    QMutex m_mutex;
    std::atomic<bool> m_preloadAsked{false};
    std::thread m_thread;
    std::unique_ptr<lfDatabase> m_database;
};

DatabaseLoader g_database;

constexpr int kModifyFlags = LF_MODIFY_TCA | LF_MODIFY_VIGNETTING | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
constexpr int kMinFillSize = 512;

QString mlstr(const lfMLstr text) {
    return QString::fromUtf8(text ? lf_mlstr_get(text) : "");
}

/// Source positions of all three colour channels for each row, from the lens modifier.
class ParallelCombinedCorrection : public cv::ParallelLoopBody {
public:
    ParallelCombinedCorrection(cv::Mat *red, cv::Mat *green, cv::Mat *blue, const lfModifier *modifier) :
        m_maps{red, green, blue}, m_modifier(modifier) {}

    void operator()(const cv::Range &rows) const override {
        const int width = m_maps[0]->cols;
        std::vector<float> buffer(6 * size_t(width), 0.0f);
        for (int y = rows.start; y < rows.end; ++y) {
            const bool done =
                m_modifier->ApplySubpixelGeometryDistortion(0.0f, float(y), width, 1, buffer.data());
            for (int c = 0; c < 3; ++c) {
                auto *row = m_maps[c]->ptr<cv::Vec2f>(y);
                for (int x = 0; x < width; ++x)
                    row[x] = done
                                 ? cv::Vec2f(buffer[6 * size_t(x) + 2 * c], buffer[6 * size_t(x) + 2 * c + 1])
                                 : cv::Vec2f(float(x), float(y));
            }
        }
    }

private:
    cv::Mat *m_maps[3];
    const lfModifier *m_modifier;
};

/// Marks the output pixels whose source lies inside the image in all three channels, and
/// finds the largest rectangle made only of such pixels.
class ParallelCropRoi : public cv::ParallelLoopBody {
public:
    ParallelCropRoi(const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue, cv::Mat *valid) :
        m_maps{red, green, blue}, m_valid(valid) {}

    void operator()(const cv::Range &rows) const override {
        const float maxX = float(m_valid->cols - 1), maxY = float(m_valid->rows - 1);
        for (int y = rows.start; y < rows.end; ++y) {
            uchar *out = m_valid->ptr<uchar>(y);
            for (int x = 0; x < m_valid->cols; ++x) {
                bool inside = true;
                for (const cv::Mat *map : m_maps) {
                    const cv::Vec2f s = map->ptr<cv::Vec2f>(y)[x];
                    inside = inside && s[0] >= 0.0f && s[0] <= maxX && s[1] >= 0.0f && s[1] <= maxY;
                }
                out[x] = inside ? 1 : 0;
            }
        }
    }

    /// Largest-area rectangle of valid pixels (row histograms with a stack, one pass).
    QRect cropRoi() const {
        const int width = m_valid->cols;
        std::vector<int> heights(size_t(width) + 1, 0);
        std::vector<int> stack;
        stack.reserve(size_t(width) + 1);
        QRect best;
        qint64 bestArea = 0;
        for (int y = 0; y < m_valid->rows; ++y) {
            const uchar *row = m_valid->ptr<uchar>(y);
            for (int x = 0; x < width; ++x)
                heights[x] = row[x] ? heights[x] + 1 : 0;
            stack.clear();
            for (int x = 0; x <= width; ++x) {
                while (!stack.empty() && heights[stack.back()] >= heights[x]) {
                    const int h = heights[stack.back()];
                    stack.pop_back();
                    const int left = stack.empty() ? 0 : stack.back() + 1;
                    const qint64 area = qint64(h) * (x - left);
                    if (area > bestArea) {
                        bestArea = area;
                        best = QRect(left, y - h + 1, x - left, h);
                    }
                }
                stack.push_back(x);
            }
        }
        return best;
    }

private:
    const cv::Mat *m_maps[3];
    cv::Mat *m_valid;
};

/// The source rectangle that each channel's map needs for a requested region.
class ParallelFillRoi : public cv::ParallelLoopBody {
public:
    ParallelFillRoi(QRect region, const cv::Mat *red, const cv::Mat *green, const cv::Mat *blue) :
        m_maps{red, green, blue}, m_rects{region, region, region} {}

    void operator()(const cv::Range &range) const override {
        for (int i = range.start; i < range.end; ++i)
            findMinRect(*m_maps[i], m_rects[i]);
    }

    void findMinRect(const cv::Mat &map, QRect &rect) const {
        const int w = map.cols, h = map.rows;
        int x1, y1, x2, y2;
        rect.getCoords(&x1, &y1, &x2, &y2);
        const int c0 = std::max(x1, 0), c1 = std::min(x2, w), r0 = std::max(y1, 0), r1 = std::min(y2, h);
        const auto sx = [&](int r, int c) { return map.ptr<cv::Vec2f>(r)[c][0]; };
        const auto sy = [&](int r, int c) { return map.ptr<cv::Vec2f>(r)[c][1]; };
        const auto allColumns = [&](auto test) {
            for (int c = c0; c < c1; ++c)
                if (!test(c))
                    return false;
            return true;
        };
        const auto allRows = [&](auto test) {
            for (int r = r0; r < r1; ++r)
                if (!test(r))
                    return false;
            return true;
        };

        int top = 0;
        if (y1 > 0 && x1 >= x2) {
            top = y1;
        } else if (y1 > 0) {
            for (int r = std::min(y1, h - 1); r >= 1; --r)
                if (allColumns([&](int c) { return sy(r, c) - r >= r - y1; })) {
                    top = r;
                    break;
                }
        }
        int bottom = h;
        if (y2 < h && x1 >= x2) {
            bottom = y2;
        } else if (y2 < h) {
            for (int r = std::max(y2, 0); r < h; ++r)
                if (allColumns([&](int c) { return sy(r, c) - r <= r - y2; })) {
                    bottom = r;
                    break;
                }
        }
        int right = w;
        if (x1 < w && y1 >= y2) {
            right = x1;
        } else if (x1 < w) {
            for (int c = std::max(x1, 0); c < w; ++c)
                if (allRows([&](int r) { return sx(r, c) - c <= c - x2; })) {
                    right = c;
                    break;
                }
        }
        int left = 0;
        if (x1 > 0 && y1 >= y2) {
            left = x1;
        } else if (x1 > 0) {
            for (int c = std::min(x1, w - 1); c >= 1; --c)
                if (allRows([&](int r) { return sx(r, c) - c >= c - x1; })) {
                    left = c;
                    break;
                }
        }

        // At least 512 pixels each way, but never more than the image holds: a smaller
        // image must not get a rectangle that starts before its edge.
        const int width = std::min(std::max({x2 - x1 + 1, right - left, kMinFillSize}), w);
        const int height = std::min(std::max({y2 - y1 + 1, bottom - top, kMinFillSize}), h);
        const int x = std::max(left + width <= w ? left : w - width, 0);
        const int y = std::max(top + height <= h ? top : h - height, 0);
        rect = QRect(x, y, width, height);
    }

    QRect minRoi() const {
        const QRect &r = m_rects[0], &g = m_rects[1], &b = m_rects[2];
        const int x = std::min({r.x(), g.x(), b.x()});
        const int y = std::min({r.y(), g.y(), b.y()});
        const int width = std::min(b.width(), std::max(r.width(), g.width()));
        const int height = std::min(b.height(), std::max(r.height(), g.height()));
        return QRect(x, y, width, height);
    }

private:
    const cv::Mat *m_maps[3];
    mutable QRect m_rects[3];
};

class ParallelRemap : public cv::ParallelLoopBody {
public:
    ParallelRemap(const std::vector<cv::Mat> &planes, const cv::Mat *maps[3], cv::Mat *outputs) :
        m_planes(planes), m_maps{maps[0], maps[1], maps[2]}, m_outputs(outputs) {}

    void operator()(const cv::Range &range) const override {
        for (int i = range.start; i < range.end; ++i)
            cv::remap(m_planes[i], m_outputs[i], *m_maps[i], cv::noArray(), cv::INTER_CUBIC,
                      cv::BORDER_CONSTANT, cv::Scalar(0));
    }

private:
    const std::vector<cv::Mat> &m_planes;
    const cv::Mat *m_maps[3];
    cv::Mat *m_outputs;
};

void logInvalidData() {
    qCritical() << "Null camera or lens passed to lens correction";
    qCritical() << "Skipping lens correction due to invalid data";
}

} // namespace

LensCorrection::LensCorrection(const TMetadata &metadata, QSize size) : m_metadata(metadata), m_size(size) {
    loadLensData();
}

void LensCorrection::preloadDatabase() {
    g_database.preload();
}

LensCorrection::~LensCorrection() {
    lf_free(m_lenses);
    lf_free(m_cameras);
}

void LensCorrection::loadLensData() {
    const lfDatabase &database = g_database.get();
    const QByteArray make = m_metadata.make().toUtf8();
    const QByteArray model = m_metadata.model().toUtf8();
    // Empty names match every entry of the database; they identify no camera.
    if (!make.isEmpty() || !model.isEmpty())
        m_cameras = database.FindCamerasExt(make.constData(), model.constData(), 0);
    if (!m_cameras || !m_cameras[0]) {
        qInfo() << "No camera found from metadata, cannot do lens correction";
        return;
    }
    const lfCamera *camera = m_cameras[0];
    qInfo() << "Found camera model:" << mlstr(camera->Maker) << mlstr(camera->Model);
    const QString lensMake = m_metadata.lensMake();
    const QString lensModel = m_metadata.lensModel();
    qInfo() << "Lens Make / Model:" << lensMake << "/" << lensModel;
    if (!lensModel.isEmpty())
        m_lenses =
            database.FindLenses(camera, lensMake.toUtf8().constData(), lensModel.toUtf8().constData(), 0);
    if (!m_lenses || !m_lenses[0]) {
        qWarning() << "No lens found for camera, cannot do lens correction";
        return;
    }
    const lfLens *lens = m_lenses[0];
    qInfo() << "Found camera lens:" << mlstr(lens->Maker) << mlstr(lens->Model) << lens->Score;
    generateLensCorrectionMaps();
    m_initialized = true;
}

std::unique_ptr<lfModifier> LensCorrection::getMod(const lfCamera *camera, const lfLens *lens) const {
    auto modifier = std::make_unique<lfModifier>(lens, camera->CropFactor, m_size.width(), m_size.height());
    modifier->Initialize(lens, LF_PF_F32, m_metadata.focalLength(), m_metadata.aperture(), 1.0f, 0.0f,
                         LF_RECTILINEAR, kModifyFlags, false);
    return modifier;
}

void LensCorrection::generateLensCorrectionMaps() {
    qInfo() << "Generating correction maps";
    const int w = m_size.width(), h = m_size.height();
    m_redMap.create(h, w, CV_32FC2);
    m_greenMap.create(h, w, CV_32FC2);
    m_blueMap.create(h, w, CV_32FC2);
    const std::unique_ptr<lfModifier> modifier = getMod(m_cameras[0], m_lenses[0]);
    parallelLoop(cv::Range(0, h),
                 ParallelCombinedCorrection(&m_redMap, &m_greenMap, &m_blueMap, modifier.get()));

    cv::Mat valid(h, w, CV_8U);
    const ParallelCropRoi crop(&m_redMap, &m_greenMap, &m_blueMap, &valid);
    parallelLoop(cv::Range(0, h), crop);
    m_cropRect = crop.cropRoi();
}

void LensCorrection::apply(cv::Mat &image, QSize size, QRect region) const {
    if (!m_initialized) {
        qCritical() << "Lens correction is not initialized. Not applying lens correction.";
        return;
    }
    applyCorrection(m_cameras[0], m_lenses[0], image, size, region);
}

void LensCorrection::applyCorrection(const lfCamera *camera, const lfLens *lens, cv::Mat &image, QSize size,
                                     QRect region) const {
    if (!camera || !lens) {
        logInvalidData();
        return;
    }
    const bool validRegion = region.isValid();
    const int rowEnd = std::min(validRegion ? region.bottom() + 1 : image.rows, m_redMap.rows);
    const int colEnd = std::min(validRegion ? region.right() + 1 : image.cols, m_redMap.cols);
    const int top = std::max(region.top(), 0);
    const int left = std::max(region.left(), 0);

    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    if (planes.size() < 3)
        throw std::out_of_range("Lens correction needs three colour channels");

    cv::Mat cut[3];
    const cv::Mat *maps[3] = {&m_redMap, &m_greenMap, &m_blueMap};
    if (validRegion && region != QRect(QPoint(0, 0), size)) {
        for (int i = 0; i < 3; ++i) {
            cut[i] = (*maps[i])(cv::Range(top, rowEnd), cv::Range(left, colEnd)).clone();
            cut[i] -= cv::Scalar(left, top);
            maps[i] = &cut[i];
        }
    }
    cv::Mat outputs[3];
    parallelItems(cv::Range(0, 3), ParallelRemap(planes, maps, outputs));
    for (int i = 0; i < 3; ++i)
        planes[i] = outputs[i];
    // The planes are copies, so the corrected ones go straight back into the image's own
    // pixels: a merged copy of the whole image would only add to the read's peak.
    cv::merge(planes, image);
    qInfo() << "Lens correction applied";

    if (m_cropRect.size() == m_size)
        return;
    const cv::Rect bounds(0, 0, image.cols, image.rows);
    cv::Rect crop;
    if (image.size() == m_redMap.size())
        crop = cv::Rect(m_cropRect.x(), m_cropRect.y(), std::min(image.cols, m_cropRect.width()),
                        std::min(image.rows, m_cropRect.height()));
    else
        crop = cv::Rect(m_cropRect.x(), m_cropRect.y(), image.cols - std::max(m_cropRect.x(), 0),
                        image.rows - std::max(m_cropRect.y(), 0));
    image = image(crop & bounds).clone();
}

QRect LensCorrection::fillRoi(QRect region, QSize size) const {
    if (!m_initialized)
        return region;
    return findFillRoi(m_cameras[0], m_lenses[0], size, region);
}

QRect LensCorrection::findFillRoi(const lfCamera *camera, const lfLens *lens, QSize size,
                                  QRect region) const {
    Q_UNUSED(size)
    if (!camera || !lens) {
        logInvalidData();
        return QRect();
    }
    const ParallelFillRoi fill(region, &m_redMap, &m_greenMap, &m_blueMap);
    parallelItems(cv::Range(0, 3), fill);
    QRect result = region.united(fill.minRoi());
    if (m_cropRect.width() != m_size.width() || m_cropRect.height() != m_size.height()) {
        qInfo() << "Adding crop x/y to fill roi" << result;
        result.setRight(result.right() + m_cropRect.x());
        result.setBottom(result.bottom() + m_cropRect.y());
        qInfo() << "Final fill roi:" << result;
    }
    return result & QRect(QPoint(0, 0), m_size);
}
