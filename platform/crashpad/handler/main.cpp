// The crash handler: started by the client with its configuration on standard input, it
// waits until the client reports a crash or ends, and writes one JSON report per crash
// into the database's "reports" folder. It never uploads anything.
#include "handlerprotocol_p.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

struct Config {
    QString database;
    QJsonObject annotations;
    QJsonArray attachments;
};

QString decoded(const QByteArray &field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// Blocking reads of tab-separated records from a pipe until its writer closes it.
class RecordReader {
public:
    explicit RecordReader(int fd) : m_fd(fd) {}

    /// False at the end of input.
    bool next(QList<QByteArray> &fields) {
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) < 0) {
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (m_buffer.isEmpty())
                    return false;
                end = m_buffer.size();
                break;
            }
            m_buffer.append(chunk, n);
        }
        fields = m_buffer.left(end).split('\t');
        m_buffer.remove(0, end + 1);
        return true;
    }

private:
    int m_fd;
    QByteArray m_buffer;
};

bool readConfig(RecordReader &in, Config &config) {
    using namespace crashpad::protocol;
    QList<QByteArray> fields;
    while (in.next(fields)) {
        const QByteArray &key = fields.first();
        if (key == kReady)
            return !config.database.isEmpty();
        if (fields.size() < 2)
            continue;
        if (key == kDatabase)
            config.database = decoded(fields[1]);
        else if (key == kAttachment)
            config.attachments.append(decoded(fields[1]));
        else if (key == kAnnotation && fields.size() >= 3 &&
                 decoded(fields[1]) != QLatin1String(kSecretAnnotation))
            config.annotations.insert(decoded(fields[1]), decoded(fields[2]));
    }
    return false;
}

bool writeReport(const Config &config, const QList<QByteArray> &crash, const QJsonArray &backtrace) {
    const int signal = crash.value(1).toInt();
    const QJsonObject report{
        {"signal", signal},
        {"signalName", QString::fromUtf8(sigabbrev_np(signal) ? sigabbrev_np(signal) : "")},
        {"processId", crash.value(2).toLongLong()},
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"backtrace", backtrace},
        {"annotations", config.annotations},
        {"attachments", config.attachments},
        {"uploaded", false},
    };
    const QString name = QStringLiteral("%1/reports/%2.json")
                             .arg(config.database, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(report).toJson();
    // A full disk cuts a write short without an error, and commit() keeps what was written:
    // a report that did not reach the disk whole is no report.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

int main(int, char **) {
    using namespace crashpad::protocol;
    // The client may end at any moment; its end is our end, not a reason to die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    RecordReader in(STDIN_FILENO);
    Config config;
    if (!readConfig(in, config) || !QDir().mkpath(config.database + "/reports"))
        return 1;
    const QByteArray ack = QByteArray(kAck) + '\n';
    if (::write(STDOUT_FILENO, ack.constData(), size_t(ack.size())) != ack.size())
        return 1;
    ::close(STDOUT_FILENO);

    QList<QByteArray> crash;
    QJsonArray backtrace;
    bool inBacktrace = false;
    QList<QByteArray> fields;
    while (in.next(fields)) {
        if (fields.first() == kCrash)
            crash = fields;
        else if (fields.first() == kBacktrace)
            inBacktrace = true;
        else if (fields.first() == kEnd)
            break;
        else if (inBacktrace)
            backtrace.append(QString::fromUtf8(fields.join('\t')));
    }
    if (crash.isEmpty())
        return 0;
    return writeReport(config, crash, backtrace) ? 0 : 1;
}
