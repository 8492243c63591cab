#pragma once

#include "intercomlinebuffer.h"
#include "tintercomworker.h"

class QLocalSocket;

/// The worker of an instance that lost the election: sends this instance's host request to
/// the server and turns its answers into quit(), cont() and mergeInstance(). Lives on the
/// intercom's worker thread; losing the server makes the intercom elect again.
class TClientWorker : public TIntercomWorker {
    Q_OBJECT
public:
    TClientWorker(TIntercom *intercom, const QString &key);
    ~TClientWorker() override;

public slots:
    void send(const QString &message, int timeout) override;
    void readyRead();

private:
    void handleMessage(const QString &message);

    QLocalSocket *m_socket;
    IntercomLineBuffer m_lineBuffer;
};
