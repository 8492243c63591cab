#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// A thumbnail of an image file, loaded off the GUI thread when `source` is set (so a list
/// loads only the thumbnails of the delegates it creates) and painted cropped to fill the
/// item. Use it from the GUI thread.
class TThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// A local path or file URL.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// Size of the loaded picture, empty until it is ready.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit TThumbnail(QQuickItem *parent = nullptr);
    ~TThumbnail() override;

    QString source() const { return m_source; }
    void setSource(const QString &source);
    Status status() const { return m_status; }
    QSize imageSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

    /// The longest side a thumbnail is made with.
    static constexpr int kMaxSide = 320;

signals:
    void sourceChanged();
    void statusChanged();

private:
    void setStatus(Status status);
    void takeResult();

    QString m_source;
    Status m_status = Null;
    QImage m_image;
    QFutureWatcher<QImage> m_watcher;
};
