#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

/// Records usage events. Nothing is sent anywhere: each accepted event is appended as one
/// JSON line to "usage-events.jsonl" in the application's log directory (the generic
/// data location + "/<organisation>/<application>/Logs"). While tracking is off nothing is
/// recorded. Use it from the thread that created it.
class TEventTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isDev READ isDev WRITE setDev NOTIFY isDevChanged)
    Q_PROPERTY(QString uniqueId READ uniqueId WRITE setUniqueId NOTIFY uniqueIdChanged)

public:
    explicit TEventTracker(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool isDev() const { return m_isDev; }
    QString uniqueId() const { return m_uniqueId; }
    void setEnabled(bool enabled);
    void setDev(bool isDev);
    void setUniqueId(const QString &uniqueId);

    /// True when the event was accepted and recorded; false while tracking is off or when
    /// the record could not be written (logged).
    Q_INVOKABLE bool track(const QString &name, const QVariantMap &parameters) const;

    /// The file events are appended to.
    static QString eventFilePath();

signals:
    void enabledChanged();
    void isDevChanged();
    void uniqueIdChanged();

private:
    bool m_enabled = false;
    bool m_isDev = false;
    QString m_uniqueId;
};
