#include "tthumbnail.h"

#include "thumbnailloader.h"

#include <QPainter>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Few threads, so a long strip of files does not take every core from the preview.
QThreadPool &loaderPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}
} // namespace

TThumbnail::TThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent) {
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &TThumbnail::takeResult);
}

TThumbnail::~TThumbnail() {
    // A result still being made is dropped; the pool finishes the job on its own.
    m_watcher.disconnect(this);
}

void TThumbnail::setSource(const QString &source) {
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    m_image = QImage();
    update();
    if (source.isEmpty()) {
        setStatus(Null);
        return;
    }
    const QUrl url(source);
    const QString path = url.isLocalFile() ? url.toLocalFile() : source;
    setStatus(Loading);
    m_watcher.setFuture(
        QtConcurrent::run(&loaderPool(), [path] { return ThumbnailLoader::load(path, kMaxSide); }));
}

void TThumbnail::takeResult() {
    m_image = m_watcher.result();
    setStatus(m_image.isNull() ? Error : Ready);
    update();
}

void TThumbnail::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void TThumbnail::paint(QPainter *painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Crop to fill: the largest centred part of the picture with the item's proportions.
    const QSizeF cropped = size().scaled(m_image.size(), Qt::KeepAspectRatio);
    const QRectF sourceRect((m_image.width() - cropped.width()) / 2,
                            (m_image.height() - cropped.height()) / 2, cropped.width(), cropped.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image, sourceRect);
}
