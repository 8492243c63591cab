#pragma once

#include "intercomlinebuffer.h"
#include "tintercomworker.h"

#include <QHash>
#include <QList>
#include <QMap>

class QLocalServer;
class QLocalSocket;

/// The worker of the elected instance: listens on the instance socket, answers each later
/// instance's host request with "cont", "quit" or a forwarded "merge:" line, and remembers
/// which instance serves which host editor. Lives on the intercom's worker thread.
class TServerWorker : public TIntercomWorker {
    Q_OBJECT
public:
    TServerWorker(TIntercom *intercom, const QString &key);
    ~TServerWorker() override;

    void setExternalEditor(QString externalEditor) override;

public slots:
    void send(const QString &message, int timeout) override;
    void newConnection();

private:
    void socketDisconnected(QLocalSocket *socket);
    void socketError(QLocalSocket *socket);
    void socketReadyRead(QLocalSocket *socket);
    void handleMessage(QLocalSocket *client, const QString &message);

    QLocalServer *m_server;
    QList<QLocalSocket *> m_clients;
    QMap<QString, QLocalSocket *> m_editorClients;
    QHash<QLocalSocket *, IntercomLineBuffer> m_lineBuffers;
    QString m_externalEditor;
};
