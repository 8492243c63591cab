/*
 * Connects to the server's local socket in the constructor, blocking for up to a second, and drops
 * the connection if the other end belongs to another user. Incoming bytes then go from readyRead()
 * through the line buffer to handleMessage(), which turns complete lines into signals, while
 * send() writes in the other direction.
 */
#include "tclientworker.h"

#include "tintercom.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

TClientWorker::TClientWorker(TIntercom *intercom, const QString &key) :
    TIntercomWorker(intercom, key), m_socket(new QLocalSocket(this)) {
    const QString name = socketName(key);
    qDebug() << "Connecting to local server" << name;
    // Hooked up before connectToServer(), so that no signal of the attempt itself is missed.
    connect(m_socket, &QLocalSocket::readyRead, this, &TClientWorker::readyRead);
    connect(m_socket, &QLocalSocket::disconnected, intercom, &TIntercom::createWorker);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this] { qDebug() << "Socket Error:" << m_socket->error() << m_socket->errorString(); });
    m_socket->connectToServer(name, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(1000)) {
        qWarning() << "Socket Timeout:" << m_socket->error() << m_socket->errorString().toUtf8();
        return;
    }
    if (!peerIsSameUser(*m_socket)) {
        // Never hand a request to, or take orders from, another user's process.
        qWarning() << "Refusing intercom server of another user";
        // Has to come before abort(), whose disconnected signal would otherwise call
        // createWorker().
        m_socket->disconnect(intercom);
        m_socket->abort();
    }
}

TClientWorker::~TClientWorker() {
    // Our own abort must not look like a lost server and start an election.
    m_socket->disconnect(m_intercom);
    m_socket->abort();
}

void TClientWorker::readyRead() {
    const QStringList lines = m_lineBuffer.append(m_socket->readAll());
    for (const QString &line : lines)
        handleMessage(line);
}

void TClientWorker::handleMessage(const QString &message) {
    qDebug() << "Received message from local server:" << message;
    if (message.startsWith(QLatin1String("quit"))) {
        // Set before the signal, so that a directly connected slot already finds it true.
        m_quitReceived = true;
        emit quit();
    } else if (message.startsWith(QLatin1String("merge"))) {
        // Cuts off the six characters of "merge:", so "merge:a::b" hands on "a::b".
        emit mergeInstance(message.mid(6));
        emit raiseToFront();
    } else if (message.startsWith(QLatin1String("cont"))) {
        emit cont();
    }
}

// The timeout, in milliseconds, bounds only the retries: the first write is tried even with 0.
// Retrying sleeps, so it holds up this object's thread and the reading of answers.
void TClientWorker::send(const QString &message, int timeout) {
    if (!m_socket->isValid())
        return;
    qDebug() << "Sending message to local server:" << message;
    const QByteArray line = toLine(message);
    if (m_socket->write(line) != -1)
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        qWarning() << "Could not send socket data. Waiting 100 ms.";
        QThread::msleep(100);
        if (m_socket->write(line) != -1)
            return;
    }
}
