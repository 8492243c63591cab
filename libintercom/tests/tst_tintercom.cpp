// The intercom between real processes: each instance is an intercom_peer process, and a
// few tests speak the line protocol to the server directly through a socket of their own.
#include "tintercom.h"
#include "tintercomworker.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Default limit for one awaited line, in milliseconds. Waits end as soon as the line is there, so
// the full time is spent only when it stays away.
constexpr int kLineWaitMs = 10000;

/// One running instance, driven through its stdin and read through its stdout.
class Peer {
public:
    // Starts the instance without waiting for it; callers learn that it is up from its "role"
    // line.
    explicit Peer(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                  const QStringList &prefix = {}) {
        // Environment and redirection take effect at start(), so both are set before it.
        m_process.setProcessEnvironment(env);
        // The instance logs every message; nobody reads that here, so it must not fill a pipe.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        if (prefix.isEmpty()) {
            m_process.start(QStringLiteral(INTERCOM_PEER), {});
        } else {
            // The first element of prefix is the program to run and the rest its arguments, with
            // the instance's path added last, as in "setpriv --reuid=... <peer>".
            m_process.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(INTERCOM_PEER)});
        }
    }
    // Asks the instance to end and kills it after 3 s, so that a hung one cannot keep the server
    // role into the next test. Peers declared later are destroyed first, so clients normally go
    // before their server.
    ~Peer() {
        if (m_process.state() != QProcess::NotRunning) {
            command("exit");
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    void command(const QByteArray &line) {
        m_process.write(line + '\n');
        // No event loop runs in the test functions, so the write has to be pushed out here.
        m_process.waitForBytesWritten(3000);
    }
    /// The next line of output that begins with prefix, waiting for it; empty if none came.
    QString waitFor(const QString &prefix, int timeoutMs = kLineWaitMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                // Lines that don't match are used up as well: a later waitFor() will not find
                // them, but m_seen keeps them. Tests must therefore wait for lines in the order
                // they are printed.
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                m_seen.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            // Tested after the buffered lines are read, so the last output of an instance that has
            // ended is still found.
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return QString();
            // The remaining time can drop to 0 after the check above; the lower limit of 1 ms
            // keeps this a real wait.
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    /// Everything printed so far, after a short pause for late lines.
    QStringList seen(int settleMs = 300) {
        // The instance prints no line that starts like this, so the call collects output until the
        // time is up or the process ends. The result also holds lines that earlier waits have used
        // up.
        waitFor(QStringLiteral("\x01never"), settleMs);
        return m_seen;
    }
    // SIGKILL leaves the instance no chance to clean up, unlike the "exit" command.
    void kill() {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        // Once the end is noticed the state is NotRunning, and the destructor skips its own
        // shutdown.
        m_process.waitForFinished(3000);
    }
    bool waitForExit() { return m_process.waitForFinished(kLineWaitMs); }

private:
    QProcess m_process;
    QStringList m_seen;
};

/// A raw protocol client of the running server.
std::unique_ptr<QLocalSocket> connectRaw() {
    // Uses the same socketName() as TClientWorker. The result is null if no connection comes about
    // within 3 s, so callers check it before use.
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(TIntercomWorker::socketName(TIntercom::instanceKey()));
    if (!socket->waitForConnected(3000))
        return nullptr;
    return socket;
}

// Returns the line without its newline, or an empty array once the time is up. A partial line
// stays buffered in the socket for the next call, and tests use a short timeout to show that no
// answer came.
QByteArray readLineFrom(QLocalSocket &socket, int timeoutMs = kLineWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine() && !deadline.hasExpired())
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    return socket.canReadLine() ? socket.readLine().chopped(1) : QByteArray();
}

void writeAll(QLocalSocket &socket, const QByteArray &bytes) {
    socket.write(bytes);
    // One wait may cover just part of the data, so it repeats until nothing is left or a wait
    // fails.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(3000)) {
    }
}

} // namespace

// Tests that start several instances wait for one's role before starting the next; otherwise the
// election could go either way and the expected roles would not be fixed.
class tst_TIntercom : public QObject {
    Q_OBJECT
private slots:
    void keyIsMd5OfNameAndVersion();
    void firstIsServerSecondIsClient();
    void requestsForOneEditorMergeIntoItsInstance();
    void requestForServersOwnEditorMergesIntoServer_data();
    void requestForServersOwnEditorMergesIntoServer();
    void otherLinesAreOnlyLoggedAndWaitEndsAfterTimeout();
    void rawLinesAreHandledWhole();
    void overlongLineIsRefusedConnectionSurvives();
    void killedServerIsReplaced();
    void clientTakesOverWhenServerEnds();
    void otherUserIsNeverOurPeer();
};

// Comparing with a literal catches any change of the key, from which the socket name is made.
void tst_TIntercom::keyIsMd5OfNameAndVersion() {
    // md5("Velmora Lumicor Alpha1.1.6.0.rc"), computed with md5sum.
    QCOMPARE(TIntercom::instanceKey(), QString("8b8759f3226c7ff435589485af718fc6"));
}

void tst_TIntercom::firstIsServerSecondIsClient() {
    Peer first;
    QCOMPARE(first.waitFor("role"), QString("role server"));
    Peer second;
    QCOMPARE(second.waitFor("role"), QString("role client"));
}

void tst_TIntercom::requestsForOneEditorMergeIntoItsInstance() {
    Peer server;
    QCOMPARE(server.waitFor("role"), QString("role server"));
    Peer first;
    QCOMPARE(first.waitFor("role"), QString("role client"));
    // The first request for E is answered with "cont", which makes this client the instance for E;
    // the second client's request for E is then merged into it.
    first.command("send plugin:E::a::b");
    first.command("wait");
    QCOMPARE(first.waitFor("continue"), QString("continue true"));

    Peer second;
    QCOMPARE(second.waitFor("role"), QString("role client"));
    second.command("send plugin:E::a::b");
    second.command("wait");
    QCOMPARE(second.waitFor("continue"), QString("continue false"));
    // The payload keeps its own "::".
    QCOMPARE(first.waitFor("merge"), QString("merge 4 a::b"));
    // The server only passes the request on. Checked after the merge has reached the first client,
    // when a wrong one would be due as well.
    QVERIFY(!server.seen().join('\n').contains("merge"));
}

void tst_TIntercom::requestForServersOwnEditorMergesIntoServer_data() {
    QTest::addColumn<QByteArray>("editorCommand");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("merged");
    // A request with neither editor nor payload matches a server whose own editor name is empty.
    // The payload has size 0, so the expected line ends in the space that follows the number.
    QTest::newRow("both empty") << QByteArray("editor") << QByteArray("send plugin:") << "merge 0 ";
    QTest::newRow("named editor") << QByteArray("editor Host") << QByteArray("send plugin:Host::x.tif")
                                  << "merge 5 x.tif";
}

void tst_TIntercom::requestForServersOwnEditorMergesIntoServer() {
    QFETCH(QByteArray, editorCommand);
    QFETCH(QByteArray, request);
    QFETCH(QString, merged);
    Peer server;
    QCOMPARE(server.waitFor("role"), QString("role server"));
    // Sent before the client even starts, because the server needs its editor name by the time the
    // request arrives.
    server.command(editorCommand);
    Peer client;
    QCOMPARE(client.waitFor("role"), QString("role client"));
    client.command(request);
    client.command("wait");
    QCOMPARE(client.waitFor("continue"), QString("continue false"));
    QCOMPARE(server.waitFor("merge"), merged);
}

void tst_TIntercom::otherLinesAreOnlyLoggedAndWaitEndsAfterTimeout() {
    Peer server;
    QCOMPARE(server.waitFor("role"), QString("role server"));
    Peer client;
    QCOMPARE(client.waitFor("role"), QString("role client"));
    // The capital P makes this no "plugin:" request, so the server sends no answer. The waiting
    // client then gets true and carries on.
    client.command("send Plugin:E::a");
    QElapsedTimer clock;
    clock.start();
    client.command("wait");
    // Needs more than the default limit's margin, since the line comes no sooner than 5 s after
    // the command.
    QCOMPARE(client.waitFor("continue", 15000), QString("continue true"));
    // No answer: the wait ran its full 5000 ms (the clock started before the command left).
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!server.seen().join('\n').contains("merge"));
}

void tst_TIntercom::rawLinesAreHandledWhole() {
    Peer server;
    QCOMPARE(server.waitFor("role"), QString("role server"));
    auto owner = connectRaw();
    QVERIFY(owner);
    // Two lines in one write: both answered, in order.
    writeAll(*owner, "plugin:big::\nplugin:other::\n");
    QCOMPARE(readLineFrom(*owner), QByteArray("cont"));
    QCOMPARE(readLineFrom(*owner), QByteArray("cont"));
    // A partial line waits for its end.
    writeAll(*owner, "plugin:third");
    QCOMPARE(readLineFrom(*owner, 500), QByteArray());
    writeAll(*owner, "::\n");
    QCOMPARE(readLineFrom(*owner), QByteArray("cont"));

    // A 100 KB payload from another instance reaches the editor's instance in one piece.
    auto requester = connectRaw();
    QVERIFY(requester);
    // The "::end" after the 102400 filler bytes shows both that the tail arrives and that a later
    // "::" does not split the payload.
    const QByteArray payload = QByteArray(100 * 1024, 'p') + "::end";
    writeAll(*requester, "plugin:big::" + payload + "\n");
    // "big" already belongs to the owner's connection, so the requester is told to quit and the
    // owner receives the payload.
    QCOMPARE(readLineFrom(*requester), QByteArray("quit"));
    QCOMPARE(readLineFrom(*owner), "merge:" + payload);
}

void tst_TIntercom::overlongLineIsRefusedConnectionSurvives() {
    Peer server;
    QCOMPARE(server.waitFor("role"), QString("role server"));
    auto client = connectRaw();
    QVERIFY(client);
    // The first line has 1126400 filler bytes, more than the 1048576 allowed; the second follows
    // in the same write and must still be handled.
    writeAll(*client, "plugin:huge::" + QByteArray(1100 * 1024, 'h') + "\nplugin:after::\n");
    QCOMPARE(readLineFrom(*client), QByteArray("cont")); // only the line after the refused one
    // A single "cont" could have answered either line; the silence after it shows that just one of
    // them was handled.
    QCOMPARE(readLineFrom(*client, 500), QByteArray());
    QCOMPARE(client->state(), QLocalSocket::ConnectedState);
}

void tst_TIntercom::killedServerIsReplaced() {
    {
        Peer server;
        QCOMPARE(server.waitFor("role"), QString("role server"));
        server.kill(); // leaves its election segment and socket file behind
    }
    Peer next;
    QCOMPARE(next.waitFor("role"), QString("role server"));
    // A further instance becoming client shows that the replacement can be found and connected to,
    // not merely that it claims the role.
    Peer client;
    QCOMPARE(client.waitFor("role"), QString("role client"));
}

void tst_TIntercom::clientTakesOverWhenServerEnds() {
    auto server = std::make_unique<Peer>();
    QCOMPARE(server->waitFor("role"), QString("role server"));
    Peer client;
    QCOMPARE(client.waitFor("role"), QString("role client"));
    server->command("exit");
    QVERIFY(server->waitForExit());
    // The client's first "role" line was used up above, so this one can only come from
    // isServerChanged.
    QCOMPARE(client.waitFor("role"), QString("role server"));
    // A newcomer must join the successor instead of electing itself.
    Peer late;
    QCOMPARE(late.waitFor("role"), QString("role client"));
}

void tst_TIntercom::otherUserIsNeverOurPeer() {
    if (geteuid() != 0)
        QSKIP("needs root to start an instance as another user");
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        QSKIP("no user 'nobody' on this machine");
    // The other user's own home and runtime directory, outside our private test directory.
    QTemporaryDir other(QStringLiteral("/tmp/velmora-other-user-XXXXXX"));
    QVERIFY(other.isValid());
    QVERIFY(QDir(other.path()).mkdir("runtime"));
    for (const QString &dir : {other.path(), other.path() + "/runtime"}) {
        // The directories were created by root, so without the change of owner the other user
        // could not write to them.
        QVERIFY(::chown(QFile::encodeName(dir).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values would point the other instance at our own directories.
    env.insert("HOME", other.path());
    env.insert("TMPDIR", other.path());
    env.insert("XDG_RUNTIME_DIR", other.path() + "/runtime");

    // Started first and already server, so the other instance would report "role client" if the
    // two ever met.
    Peer ours;
    QCOMPARE(ours.waitFor("role"), QString("role server"));
    // Changes user and group and drops the supplementary groups inherited from root.
    Peer theirs(env, {"setpriv", "--reuid=" + QString::number(nobody->pw_uid),
                      "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"});
    // Stays empty if setpriv is missing or the instance cannot start under that user, which leads
    // to a skip, not a failure.
    const QString role = theirs.waitFor("role");
    if (role.isEmpty())
        QSKIP("the test program cannot run as another user here");
    QCOMPARE(role, QString("role server")); // elected among its own user's instances
    theirs.command("send plugin::x");
    // The absence of a merge can only be seen by waiting, here for a full second.
    QVERIFY(!ours.seen(1000).join('\n').contains("merge"));
}

QTEST_GUILESS_MAIN(tst_TIntercom)
#include "tst_tintercom.moc"
