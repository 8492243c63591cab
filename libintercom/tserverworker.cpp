/*
 * Runs the elected instance's local socket and decides, for each host request, whether the sender
 * goes on or hands its work over and quits. newConnection accepts sockets and wires their signals;
 * bytes then pass through a line buffer per socket to handleMessage, which answers on the same
 * socket. The first client to name an editor owns it until it disconnects, and later requests for
 * that editor are forwarded to it. Client list, editor map and line buffers hold the same socket
 * pointers, so a closing socket must leave them together.
 */
#include "tserverworker.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

TServerWorker::TServerWorker(TIntercom *intercom, const QString &key) :
    TIntercomWorker(intercom, key), m_server(new QLocalServer(this)) {
    qDebug() << "Starting local server";
    connect(m_server, &QLocalServer::newConnection, this, &TServerWorker::newConnection);
    const QString name = socketName(key);
    // A socket file left by a crashed instance would make listen fail. This worker is created only
    // after its instance won the election, so the name is its to clear. The access option is
    // applied when listen creates the socket and has to be set before it.
    QLocalServer::removeServer(name);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(name))
        qDebug() << "Local server started on" << m_server->fullServerName();
    else
        qDebug() << "Failed to start local server:" << m_server->errorString();
}

TServerWorker::~TServerWorker() {
    m_server->close();
    for (QLocalSocket *socket : std::as_const(m_clients)) {
        // abort can emit disconnected, and socketDisconnected would then change m_clients in the
        // middle of this loop.
        socket->disconnect(this);
        socket->abort();
    }
}

void TServerWorker::setExternalEditor(QString externalEditor) {
    m_externalEditor = externalEditor;
}

void TServerWorker::newConnection() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        qDebug() << "New socket connection" << socket;
        if (!peerIsSameUser(*socket)) {
            qWarning() << "Refusing intercom connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { socketDisconnected(socket); });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] { socketError(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { socketReadyRead(socket); });
        m_clients.append(socket);
        // Bytes that arrived with the connection are not announced again.
        if (socket->bytesAvailable() > 0)
            socketReadyRead(socket);
    }
}

void TServerWorker::socketDisconnected(QLocalSocket *socket) {
    qDebug() << "Socket disconnected" << socket;
    // One socket may have claimed several editors, so the whole map is searched. Once released, an
    // editor goes to the next instance that asks for it.
    for (auto it = m_editorClients.begin(); it != m_editorClients.end();) {
        if (it.value() == socket)
            it = m_editorClients.erase(it);
        else
            ++it;
    }
    m_clients.removeAll(socket);
    m_lineBuffers.remove(socket);
    // Deferred because this slot runs inside a signal of the same socket.
    socket->deleteLater();
}

void TServerWorker::socketError(QLocalSocket *socket) {
    qDebug() << "Socket Error:" << socket->error() << socket->errorString();
}

void TServerWorker::socketReadyRead(QLocalSocket *socket) {
    const QStringList lines = m_lineBuffers[socket].append(socket->readAll());
    for (const QString &line : lines)
        handleMessage(socket, line);
}

void TServerWorker::handleMessage(QLocalSocket *client, const QString &message) {
    qDebug() << "Received message from local client:" << message;
    static const QString kPlugin = QStringLiteral("plugin:");
    if (!message.startsWith(kPlugin))
        return;
    // "plugin:A::x::y" gives editor "A" and payload "x::y": only the first "::" separates, later
    // ones are put back by the join.
    const QStringList parts = message.mid(kPlugin.size()).split(QStringLiteral("::"));
    const QString editor = parts.first();
    const QString payload = parts.mid(1).join(QStringLiteral("::"));

    if (editor == m_externalEditor) {
        qDebug() << "Merging client into self" << editor;
        emit mergeInstance(payload);
    } else if (!m_editorClients.contains(editor)) {
        m_editorClients.insert(editor, client);
        qDebug() << "Telling client to continue";
        client->write("cont\n");
        // The new owner must keep running, so it leaves before the "quit" that ends both merge
        // cases.
        return;
    } else {
        const QByteArray line = "merge:" + payload.toUtf8() + '\n';
        qDebug() << "Merging clients" << editor << line;
        m_editorClients.value(editor)->write(line);
    }
    qDebug() << "Telling client to quit";
    client->write("quit\n");
}

void TServerWorker::send(const QString &message, int timeout) {
    Q_UNUSED(timeout)
    qDebug() << "Sending message to all local clients:" << message;
    const QByteArray line = toLine(message);
    for (QLocalSocket *socket : std::as_const(m_clients))
        socket->write(line);
}
