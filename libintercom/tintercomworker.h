#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class TIntercom;
class QLocalSocket;

/// The socket side of one instance's intercom: the server worker of the elected instance or
/// the client worker of a later one. Created on the main thread, then moved to the
/// intercom's worker thread, where it lives and is destroyed.
class TIntercomWorker : public QObject {
    Q_OBJECT
public:
    TIntercomWorker(TIntercom *intercom, const QString &key);

    /// The editor this instance serves itself; only the server keeps it.
    virtual void setExternalEditor(QString externalEditor);

    /// Written on the worker thread before quit() is emitted, read on the main thread.
    bool quitReceived() const { return m_quitReceived.load(); }

    /// Where the server listens for this instance key: the user's own runtime directory.
    static QString socketName(const QString &key);
    /// Whether the process at the other end of the socket runs as this process's user.
    static bool peerIsSameUser(const QLocalSocket &socket);

signals:
    void mergeInstance(QString data);
    void raiseToFront();
    void quit();
    void cont();

public slots:
    virtual void send(const QString &message, int timeout) = 0;
    void send(const QString &message) { send(message, 5000); }

protected:
    static QByteArray toLine(const QString &message);

    TIntercom *m_intercom;
    std::atomic<bool> m_quitReceived{false};
};
