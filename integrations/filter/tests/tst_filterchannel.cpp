/*
 * Checks the shared-memory channel from outside: the exact sizes and bytes of a segment's two
 * files, the mutex words in the second one, and what creating or opening refuses. A test makes a
 * CVQIPC segment in the directory named by XDG_RUNTIME_DIR, looks at the files directly, and has a
 * peer process open the same name where a second process matters. A count of 0 opens an existing
 * pair; the other counts used here create one. The pair goes with the object that made it, so
 * tests can share a fixed name as long as they run one after another.
 */
#include "channellock.h"
#include "cvqipc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <pthread.h>
#include <unistd.h>

using namespace filterchannel;

namespace {

const QString kPeer = QStringLiteral(VELMORA_BINARY_DIR "/tests/filter-channelpeer");
constexpr const char *kName = "__velmoraLumicor_plane0";

QString runtimePath(const QString &name) {
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
}

/// Runs the peer process with a command and returns its one line of output.
QString peer(const QStringList &arguments) {
    // The 10 seconds leave room for the longest wait asked of the peer, 1000 ms. The failure text
    // is returned like an answer, so the caller's comparison fails and shows it.
    QProcess process;
    process.start(kPeer, arguments);
    if (!process.waitForFinished(10000))
        return QStringLiteral("peer did not finish");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_FilterChannel : public QObject {
    Q_OBJECT
private slots:
    void planeGeometry_data();
    void planeGeometry();
    void createdPair();
    void openedByAnotherProcess();
    void leftoverOfAnotherSizeRecreated();
    void openRefusesDamagedSegments_data();
    void openRefusesDamagedSegments();
    void mutexLayoutAndExclusion();
    void deadOwnerDoesNotHang();
    void runtimeDirectoryMustBePrivate_data();
    void runtimeDirectoryMustBePrivate();
    void oneRunAtATime();
    void textsTerminated();
};

void tst_FilterChannel::planeGeometry_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("rowBytes");
    QTest::addColumn<qint64>("count");
    // A row is the next multiple of 16 strictly above two bytes per pixel: 100 pixels make 200
    // bytes and a row of 208. The count is the row size times the height plus 64, here 2144.
    QTest::newRow("width 100") << qint64(100) << qint64(10) << qint64(208) << qint64(208 * 10 + 64);
    // Width 8 fills exactly 16 bytes and still goes up to 32, while width 7 with its 14 bytes
    // stays at 16.
    QTest::newRow("width 8") << qint64(8) << qint64(1) << qint64(32) << qint64(32 + 64);
    QTest::newRow("width 7") << qint64(7) << qint64(1) << qint64(16) << qint64(16 + 64);
    // 80,016 x 30,000 is past 32 bits: counted in 64.
    QTest::newRow("40000 x 30000") << qint64(40000) << qint64(30000) << qint64(80016)
                                   << qint64(80016) * 30000 + 64;
    // 4,294,966,000 bytes go up to the next 16. The row size is still answered, but the count is
    // refused with -1.
    QTest::newRow("row past 32 bits") << qint64(2147483000) << qint64(1) << qint64(4294966016) << qint64(-1);
    QTest::newRow("empty") << qint64(0) << qint64(5) << qint64(16) << qint64(-1);
}

void tst_FilterChannel::planeGeometry() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, rowBytes);
    QFETCH(qint64, count);
    QCOMPARE(qint64(planeRowBytes(width)), rowBytes);
    QCOMPARE(qint64(planeCount(width, height)), count);
}

void tst_FilterChannel::createdPair() {
    {
        const CVQIPC<IPCParams> param("__velmoraLumicor_param", 1);
        const QFileInfo data(runtimePath(QStringLiteral("__velmoraLumicor_param")));
        const QFileInfo info(runtimePath(QStringLiteral("__velmoraLumicor_paramInfo")));
        // The data file is the record plus a 16-byte trailer; the info file is an 8-byte count
        // followed by 32 bytes of mutex.
        QCOMPARE(data.size(), qint64(5248568 + 16));
        QCOMPARE(info.size(), qint64(40));
        // Qt reports the owner's rights a second time as those of the current user, so both pairs
        // are masked out before the rest is compared with none.
        QCOMPARE(data.permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());
        const QByteArray bytes = fileBytes(data.filePath());
        QCOMPARE(bytes.right(16), QByteArray(16, '\x08'));
        QCOMPARE(bytes.left(16), QByteArray(16, '\0'));
        const QByteArray infoBytes = fileBytes(info.filePath());
        // The count 1 is stored in 64 bits, lowest byte first; the zeros after it are a mutex
        // nobody holds.
        QCOMPARE(infoBytes.left(8), QByteArray("\x01\0\0\0\0\0\0\0", 8));
        QCOMPARE(infoBytes.mid(8), QByteArray(32, '\0'));
    }
    // The run's end removes the pair.
    QVERIFY(!QFileInfo::exists(runtimePath(QStringLiteral("__velmoraLumicor_param"))));
    QVERIFY(!QFileInfo::exists(runtimePath(QStringLiteral("__velmoraLumicor_paramInfo"))));
}

void tst_FilterChannel::openedByAnotherProcess() {
    const CVQIPC<unsigned char> segment(kName, 1000);
    QCOMPARE(peer({QStringLiteral("open"), QString::fromLatin1(kName)}), QStringLiteral("count 1000"));
    // Element 999 is the last of 1000, right before the trailer: the write must show in this
    // process's mapping and leave the trailer as it was.
    QCOMPARE(peer({QStringLiteral("poke"), QString::fromLatin1(kName), QStringLiteral("999")}),
             QStringLiteral("poked"));
    QCOMPARE(int(segment.elements()[999]), 0x5A);
    QVERIFY(segment.trailerIntact());
}

void tst_FilterChannel::leftoverOfAnotherSizeRecreated() {
    for (const QString &name :
         {QString::fromLatin1(kName), QString::fromLatin1(kName) + QStringLiteral("Info")}) {
        QFile leftover(runtimePath(name));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        QVERIFY(leftover.write(QByteArray(12345, 'z')) == 12345);
        // The right for others to read is added so that the test sees whether old permissions
        // survive, besides the old size and the 'z' bytes.
        leftover.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    const CVQIPC<unsigned char> segment(kName, 64);
    const QFileInfo data(runtimePath(QString::fromLatin1(kName)));
    QCOMPARE(data.size(), qint64(64 + 16));
    QVERIFY(!(data.permissions() & QFile::ReadOther));
    QCOMPARE(QFileInfo(runtimePath(QString::fromLatin1(kName) + QStringLiteral("Info"))).size(), qint64(40));
    QCOMPARE(int(segment.elements()[0]), 0);
    QCOMPARE(peer({QStringLiteral("open"), QString::fromLatin1(kName)}), QStringLiteral("count 64"));
}

void tst_FilterChannel::openRefusesDamagedSegments_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("trailer") << QStringLiteral("trailer");
    QTest::newRow("size") << QStringLiteral("size");
    QTest::newRow("readable by others") << QStringLiteral("mode");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void tst_FilterChannel::openRefusesDamagedSegments() {
    QFETCH(QString, damage);
    const CVQIPC<unsigned char> segment(kName, 32);
    const QString path = runtimePath(QString::fromLatin1(kName));
    // The trailer follows the 32 elements, so index 47 is its last byte. The size case cuts the
    // file to 40 of its 48 bytes, and the last case removes the data file while its info file
    // stays.
    if (damage == QLatin1String("trailer"))
        segment.elements()[32 + 15] = 0;
    else if (damage == QLatin1String("size"))
        QVERIFY(QFile::resize(path, 40));
    else if (damage == QLatin1String("mode"))
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    else
        QVERIFY(QFile::remove(path));
    try {
        const CVQIPC<unsigned char> opened(kName, 0);
        QFAIL("a damaged segment was opened");
    } catch (const ChannelError &e) {
        QCOMPARE(e.code(), kOpenFailed);
    }
}

void tst_FilterChannel::mutexLayoutAndExclusion() {
    const CVQIPC<unsigned char> segment(kName, 8);
    QVERIFY(segment.lockFor(std::chrono::milliseconds(100)));
    QVERIFY(segment.lockFor(std::chrono::milliseconds(100))); // recursive
    const auto *raw = reinterpret_cast<const unsigned char *>(segment.info());
    const auto word = [raw](int offset) {
        std::uint32_t v;
        std::memcpy(&v, raw + offset, 4);
        return v;
    };
    QCOMPARE(word(8), 1u);                 // lock word
    QCOMPARE(word(12), 2u);                // recursion count
    QCOMPARE(pid_t(word(16)), ::getpid()); // owner process
    pthread_t owner;
    std::memcpy(&owner, raw + 24, sizeof owner);
    QVERIFY(pthread_equal(owner, pthread_self())); // owner thread
    QCOMPARE(word(32), 0u);                        // reserved

    QCOMPARE(peer({QStringLiteral("lock"), QString::fromLatin1(kName), QStringLiteral("300")}),
             QStringLiteral("busy"));
    // Two locks need two unlocks; with the second the lock word is back at 0 and the peer can get
    // in.
    segment.unlock();
    segment.unlock();
    QCOMPARE(word(8), 0u);
    QCOMPARE(peer({QStringLiteral("lock"), QString::fromLatin1(kName), QStringLiteral("300")}),
             QStringLiteral("locked"));
}

void tst_FilterChannel::deadOwnerDoesNotHang() {
    const CVQIPC<unsigned char> segment(kName, 8);
    QCOMPARE(peer({QStringLiteral("lock-and-exit"), QString::fromLatin1(kName)}), QStringLiteral("locked"));
    QElapsedTimer timer;
    timer.start();
    // The mutex is still marked as held by the ended process. The wait must give up after its 300
    // ms, neither taking the lock over nor blocking; the 5 seconds allow for a slow machine.
    QVERIFY(!segment.lockFor(std::chrono::milliseconds(300)));
    QVERIFY(timer.elapsed() < 5000);
}

void tst_FilterChannel::runtimeDirectoryMustBePrivate_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("unset") << QString();
    QTest::newRow("relative") << QStringLiteral("runtime");
    QTest::newRow("open to others") << QStringLiteral("open");
    QTest::newRow("a file") << QStringLiteral("file");
}

void tst_FilterChannel::runtimeDirectoryMustBePrivate() {
    QFETCH(QString, setting);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    if (setting.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (setting == QLatin1String("open")) {
        // The hex digits are Qt's owner, user, group and other rights, so 0x7755 is mode 755:
        // others may list and enter the directory.
        QVERIFY(QFile::setPermissions(temp.path(), QFileDevice::Permissions(0x7755)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()));
    } else if (setting == QLatin1String("file")) {
        QFile file(temp.filePath(QStringLiteral("f")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(file.fileName()));
    } else {
        qputenv("XDG_RUNTIME_DIR", setting.toUtf8());
    }
    bool refused = false;
    try {
        const CVQIPC<unsigned char> segment(kName, 8);
    } catch (const ChannelError &) {
        refused = true;
    }
    // Restored before the checks, because a failing QVERIFY returns at once and later tests would
    // inherit the bad directory.
    qputenv("XDG_RUNTIME_DIR", saved);
    QVERIFY(refused);
    QVERIFY(QDir(temp.path()).entryList(QDir::Files).filter(QStringLiteral("__velmora")).isEmpty());
}

void tst_FilterChannel::oneRunAtATime() {
    const ChannelLock first;
    QVERIFY(first.acquired());
    {
        // The lock excludes a second holder even within one process, and the first must still
        // report it as held once the loser is gone.
        const ChannelLock second;
        QVERIFY(!second.acquired());
    }
    QVERIFY(first.acquired());
}

void tst_FilterChannel::textsTerminated() {
    // On the heap, as the record is over 5 MB. Filling it with 'x' removes the terminators, so the
    // lengths below show where terminateTexts puts them back, such as index 255 for message.
    auto ipc = std::make_unique<IPCParams>();
    std::memset(ipc.get(), 'x', sizeof *ipc);
    terminateTexts(*ipc);
    QCOMPARE(qstrlen(ipc->message), 255u);
    QCOMPARE(qstrlen(ipc->hostName), 255u);
    QCOMPARE(qstrlen(ipc->params.m_denoise), 1023u);
    QCOMPARE(qstrlen(ipc->params.m_subjectSettings), 1023u);
    QCOMPARE(std::strlen(ipc->params.m_maskStrokes), kMaskStrokesSize - 1);
    initParameters(ipc->params);
    QCOMPARE(ipc->params.m_version, 1);
    QCOMPARE(QByteArray(ipc->params.m_faceRecovery), QByteArray("{}"));
    QCOMPARE(QByteArray(ipc->params.m_maskStrokes), QByteArray("[]"));
    QCOMPARE(ipc->params.m_manual, 0);
}

QTEST_GUILESS_MAIN(tst_FilterChannel)
#include "tst_filterchannel.moc"
