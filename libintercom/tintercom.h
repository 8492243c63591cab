#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QApplication;
class QSharedMemory;
class TIntercomWorker;
class WorkerThread;

/// Lets the running instances of one build agree on a server instance, and lets a later
/// instance hand its host request to it. The election happens in the constructor, so
/// isServer is valid as soon as the object exists. Create and use it on the main thread;
/// its worker runs the socket on a thread of its own and reports back by queued signals.
/// Election and socket are private to the user: instances of other users never meet ours.
class TIntercom : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isServer READ isServer NOTIFY isServerChanged)
public:
    explicit TIntercom(QApplication *application);
    ~TIntercom() override;

    bool isServer() const { return m_isServer; }
    const QString &key() const { return m_key; }

    /// Waits at most 5000 ms for the server's answer to this instance's request: false
    /// when it said "quit", true on "cont" or when nothing came.
    bool waitForContinue();

    /// The lower-case hexadecimal MD5 of the application name run together with its version.
    static QString instanceKey();

public slots:
    /// Runs an election and starts the elected worker; also the answer to a lost server.
    void createWorker();
    Q_INVOKABLE void raiseToFront();

signals:
    void mergeInstance(QString data);
    void isServerChanged(bool isServer);
    void send(QString message, int timeout = 5000);
    void setExternalEditor(QString externalEditor);

private:
    bool electServer();
    void stopWorkerThread();

    QApplication *m_application;
    QString m_key;
    QString m_segmentKey;
    std::unique_ptr<WorkerThread> m_workerThread;
    TIntercomWorker *m_worker = nullptr;           // lives on m_workerThread, deleted there
    std::unique_ptr<QSharedMemory> m_sharedMemory; // held while this instance is the server
    bool m_isServer = false;
};
