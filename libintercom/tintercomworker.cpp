#include "tintercomworker.h"

#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

TIntercomWorker::TIntercomWorker(TIntercom *intercom, const QString &key) : m_intercom(intercom) {
    Q_UNUSED(key)
}

void TIntercomWorker::setExternalEditor(QString externalEditor) {
    Q_UNUSED(externalEditor)
}

QString TIntercomWorker::socketName(const QString &key) {
    // The runtime directory belongs to the user alone (Qt checks its owner and mode 0700),
    // so no other user can reach, replace or pre-create our socket.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + key;
}

bool TIntercomWorker::peerIsSameUser(const QLocalSocket &socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

QByteArray TIntercomWorker::toLine(const QString &message) {
    QByteArray line = message.toUtf8();
    if (!line.endsWith('\n'))
        line.append('\n');
    return line;
}
