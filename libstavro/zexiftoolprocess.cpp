/*
 * Runs ExifTool as a long-lived child process and feeds it commands over standard input, one at a
 * time. command() frames the arguments with markers and queues the text, execNextCmd() writes the
 * oldest entry when nothing is running, and readOutput() gathers both output channels until each
 * has shown its end marker, then reports the result and starts the next command. m_cmdRunning
 * holds the id in progress, 0 meaning idle, and gates the queue. start() must have brought the
 * process to the running state before command() accepts anything; once a running process is told
 * to terminate, further commands are refused.
 */
#include "zexiftoolprocess.h"
#include "zexiftoolprocess_p.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

constexpr int kStdout = 0;
constexpr int kStderr = 1;
// CMD_ID_MAX, 2000000000, has exactly ten digits, so padded ids share one length.
constexpr int kIdDigits = 10;
constexpr int kExitWaitMs = 5000;
constexpr int kKillWaitMs = 1000;
const QByteArray kReady = QByteArrayLiteral("{ready}\n");
const QByteArray kAwait = QByteArrayLiteral("{await");

int _nextCmdId = ZExifToolProcessPrivate::CMD_ID_MIN;
QMutex _cmdIdMutex;

bool isExecutable(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.permission(QFile::ExeUser);
}

} // namespace

namespace ZExifToolProcessPrivate {

// The counter is shared by all instances, hence the lock. It wraps to CMD_ID_MIN because 0 is
// taken: command() returns it for a refusal and m_cmdRunning uses it for idle.
int takeCommandId() {
    QMutexLocker lock(&_cmdIdMutex);
    const int id = _nextCmdId;
    _nextCmdId = id == CMD_ID_MAX ? CMD_ID_MIN : id + 1;
    return id;
}

void setNextCommandId(int id) {
    QMutexLocker lock(&_cmdIdMutex);
    _nextCmdId = id;
}

QString commandText(int id, const QList<QByteArray> &args) {
    QByteArray lines;
    for (const QByteArray &arg : args)
        lines += arg + '\n';
    const QByteArray idText = QByteArray::number(id).rightJustified(kIdDigits, '0');
    // ExifTool prints echo1 (standard output) and echo2 (standard error) before it processes the
    // command, echo3 and echo4 after. Each channel thus carries its own {await<id>} line, the
    // output and a {ready} line; for id 7 the opening line is {await0000000007}.
    QByteArray text = lines;
    text += "-echo1\n{await" + idText + "}\n";
    text += "-echo2\n{await" + idText + "}\n";
    // With these options the tool's own ready line on standard output may not come.
    if (lines.contains("-q") || lines.contains("-T") || lines.toLower().contains("-quiet") ||
        lines.toLower().contains("-table"))
        text += "-echo3\n{ready}\n";
    text += "-echo4\n{ready}\n";
    text += "-execute\n";
    return QString::fromUtf8(text);
}

} // namespace ZExifToolProcessPrivate

ZExifToolProcess::ZExifToolProcess(QObject *parent) : QObject(parent), m_process(new QProcess(this)) {
    connect(m_process, &QProcess::started, this, &ZExifToolProcess::onStarted);
    connect(m_process, &QProcess::finished, this, &ZExifToolProcess::onFinished);
    connect(m_process, &QProcess::stateChanged, this, &ZExifToolProcess::onStateChanged);
    connect(m_process, &QProcess::errorOccurred, this, &ZExifToolProcess::onErrorOccurred);
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            &ZExifToolProcess::onReadyReadStandardOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ZExifToolProcess::onReadyReadStandardError);
}

ZExifToolProcess::~ZExifToolProcess() {
    qInfo() << "Terminating ExifTool process";
    // A running process gets up to five seconds to end by itself, and one more after a kill, so
    // destruction can block the caller that long.
    terminate();
    // The tool exits as soon as stay-open mode ends; one that does not is killed.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(kExitWaitMs)) {
        m_process->kill();
        m_process->waitForFinished(kKillWaitMs);
    }
}

void ZExifToolProcess::setProgram(const QString &etExePath, const QString &perlExePath) {
    if (m_process->state() != QProcess::NotRunning) {
        qWarning() << "ZExifToolProcess::setProgram: ExifTool is already running";
        return;
    }
    m_etExePath = etExePath;
    m_perlExePath = perlExePath;
}

void ZExifToolProcess::start() {
    if (m_process->state() != QProcess::NotRunning) {
        qWarning() << "ZExifToolProcess::start: ExifTool is already running";
        return;
    }
    // Both checks report through errorOccurred before start() returns, and leave the queue and the
    // previous run's state untouched.
    if (!isExecutable(m_etExePath)) {
        setProcessErrorAndEmit(QProcess::FailedToStart,
                               QStringLiteral("ExifTool does not exists or exec permission is missing"));
        return;
    }
    if (!m_perlExePath.isEmpty() && !isExecutable(m_perlExePath)) {
        setProcessErrorAndEmit(QProcess::FailedToStart,
                               QStringLiteral("Perl does not exists or exec permission is missing"));
        return;
    }
    QString program = m_etExePath;
    QStringList args;
    if (!m_perlExePath.isEmpty()) {
        program = m_perlExePath;
        args << m_etExePath;
    }
    // "-@ -" makes ExifTool read its arguments from standard input, and stay_open keeps it reading
    // after each "-execute" instead of exiting.
    args << QStringLiteral("-stay_open") << QStringLiteral("true") << QStringLiteral("-charset")
         << QStringLiteral("filename=utf8") << QStringLiteral("-@") << QStringLiteral("-");
    // Commands left over from an earlier run are dropped here; their ids never get a cmdCompleted.
    m_cmdQueue.clear();
    m_cmdRunning = 0;
    m_processError = QProcess::UnknownError;
    m_errorString.clear();
    m_writeChannelIsClosed = false;
    m_process->start(program, args, QProcess::ReadWrite);
}

int ZExifToolProcess::command(const QList<QByteArray> &args) {
    if (m_process->state() != QProcess::Running || m_writeChannelIsClosed || args.isEmpty())
        return 0;
    for (const QByteArray &arg : args) {
        // One line is one argument, so a line break inside an argument would split it in two and
        // could slip in an option or an early "-execute".
        if (arg.contains('\n') || arg.contains('\r'))
            return 0;
    }
    const int id = ZExifToolProcessPrivate::takeCommandId();
    m_cmdQueue.append(Command{id, ZExifToolProcessPrivate::commandText(id, args)});
    // Does nothing while another command runs; the new one then waits in the queue until
    // readOutput() gets to it.
    execNextCmd();
    return id;
}

int ZExifToolProcess::command(const QList<QByteArray> &options, const QStringList &files) {
    QList<QByteArray> args = options;
    for (const QString &file : files)
        args.append(QFileInfo(file).absoluteFilePath().toUtf8());
    return command(args);
}

void ZExifToolProcess::terminate() {
    if (m_process->state() == QProcess::Running) {
        // Drops the commands still waiting, without a signal for them. The one already written is
        // not cancelled.
        m_cmdQueue.clear();
        m_process->write("-stay_open\nfalse\n");
        m_process->closeWriteChannel();
        m_writeChannelIsClosed = true;
    } else {
        m_process->terminate();
    }
}

void ZExifToolProcess::kill() {
    m_process->kill();
}

bool ZExifToolProcess::isRunning() const {
    return m_process->state() == QProcess::Running;
}

bool ZExifToolProcess::isBusy() const {
    return m_cmdRunning != 0;
}

qint64 ZExifToolProcess::processId() const {
    return m_process->processId();
}

QProcess::ProcessState ZExifToolProcess::state() const {
    return m_process->state();
}

QProcess::ExitStatus ZExifToolProcess::exitStatus() const {
    return m_process->exitStatus();
}

QProcess::ProcessError ZExifToolProcess::error() const {
    return m_processError;
}

QString ZExifToolProcess::errorString() const {
    return m_errorString;
}

bool ZExifToolProcess::waitForStarted(int msecs) const {
    return m_process->waitForStarted(msecs);
}

bool ZExifToolProcess::waitForFinished(int msecs) const {
    return m_process->waitForFinished(msecs);
}

void ZExifToolProcess::onStarted() {
    emit started();
}

void ZExifToolProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    // A command cut off by the exit gets no cmdCompleted; clearing the id keeps isBusy() from
    // staying true for a dead process.
    m_cmdRunning = 0;
    emit finished(exitCode, exitStatus);
}

void ZExifToolProcess::onStateChanged(QProcess::ProcessState newState) {
    emit stateChanged(newState);
}

void ZExifToolProcess::onErrorOccurred(QProcess::ProcessError error) {
    setProcessErrorAndEmit(error, m_process->errorString());
}

void ZExifToolProcess::onReadyReadStandardOutput() {
    readOutput(QProcess::StandardOutput);
}

void ZExifToolProcess::onReadyReadStandardError() {
    readOutput(QProcess::StandardError);
}

void ZExifToolProcess::execNextCmd() {
    if (m_process->state() != QProcess::Running || m_writeChannelIsClosed || m_cmdRunning != 0 ||
        m_cmdQueue.isEmpty())
        return;
    // Anything still unread belongs to the previous command, such as lines after its {ready}. It
    // has to go before the new command is written, or it would be taken for new output.
    m_process->readAllStandardOutput();
    m_process->readAllStandardError();
    for (Channel &channel : m_channels)
        channel = Channel();
    // Started when the command is written, so the reported time leaves out the wait in the queue.
    m_execTimer.start();

    const Command command = m_cmdQueue.takeFirst();
    m_cmdRunning = command.id;
    const QByteArray bytes = command.text.toLocal8Bit();
    qDebug() << "Exiftool command:" << bytes;
    const qint64 written = m_process->write(bytes);
    qDebug() << "Exiftool, writing:" << written;
}

void ZExifToolProcess::readOutput(QProcess::ProcessChannel processChannel) {
    Channel &channel = m_channels[processChannel == QProcess::StandardOutput ? kStdout : kStderr];
    // canReadLine() and readLine() work on the current read channel, so it must be selected before
    // the loop.
    m_process->setReadChannel(processChannel);
    while (m_process->canReadLine() && !channel.ready) {
        QByteArray line = m_process->readLine();
        if (line.endsWith("\r\n"))
            line.remove(line.size() - 2, 1);
        if (channel.awaitedId == 0) {
            // Lines ahead of the marker are skipped. For "{await0000000007}\n", 18 bytes long,
            // mid(6, 10) yields the digits and the id becomes 7.
            if (line.startsWith(kAwait) && line.endsWith("}\n"))
                channel.awaitedId = line.mid(kAwait.size(), line.size() - kAwait.size() - 2).toInt();
            continue;
        }
        channel.buffer += line;
        // Tests the end of the buffer, not the line alone, because output without a final newline
        // runs into the marker: "abc{ready}\n" leaves "abc".
        if (channel.buffer.endsWith(kReady)) {
            channel.buffer.chop(kReady.size());
            channel.ready = true;
        }
    }
    if (!m_channels[kStdout].ready || !m_channels[kStderr].ready)
        return;
    if (m_cmdRunning == m_channels[kStdout].awaitedId && m_cmdRunning == m_channels[kStderr].awaitedId) {
        emit cmdCompleted(m_cmdRunning, int(m_execTimer.elapsed()), m_channels[kStdout].buffer,
                          m_channels[kStderr].buffer);
    } else {
        qCritical().noquote()
            << QStringLiteral("ZExifToolProcess::readOutput: Sync error between CmdID(%1), outChannel(%2) "
                              "and errChannel(%3)")
                   .arg(m_cmdRunning)
                   .arg(m_channels[kStdout].awaitedId)
                   .arg(m_channels[kStderr].awaitedId);
    }
    // Cleared only after the signal: a directly connected slot that calls command() just queues
    // its command, and the call below starts it with fresh channels.
    m_cmdRunning = 0;
    execNextCmd();
}

void ZExifToolProcess::setProcessErrorAndEmit(QProcess::ProcessError error, const QString &description) {
    // Stored before the signal, so that a slot can read error() and errorString().
    m_processError = error;
    m_errorString = description;
    emit errorOccurred(error);
}
