#pragma once

#include <QObject>
#include <QString>

/// Test double of the instance intercom (context property `tIntercom`): always the server,
/// no election and no socket; `raiseCount` counts the raiseToFront calls.
class FakeIntercom : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isServer READ isServer CONSTANT)
    Q_PROPERTY(int raiseCount READ raiseCount NOTIFY raiseCountChanged)
public:
    using QObject::QObject;

    bool isServer() const { return true; }
    int raiseCount() const { return m_raiseCount; }
    Q_INVOKABLE void raiseToFront() {
        ++m_raiseCount;
        emit raiseCountChanged();
    }

signals:
    void raiseCountChanged();
    void mergeInstance(QString data);
    void send(QString message, int timeout = 5000);
    void setExternalEditor(QString externalEditor);

private:
    int m_raiseCount = 0;
};
