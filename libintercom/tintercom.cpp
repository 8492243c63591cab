#include "tintercom.h"

#include "tclientworker.h"
#include "tserverworker.h"
#include "workerthread.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace {
const QString kKeySource = QStringLiteral(VELMORA_APP_NAME VELMORA_APP_VERSION);
constexpr int kStopWaitMs = 5000;
constexpr int kContinueWaitMs = 5000;
} // namespace

QString TIntercom::instanceKey() {
    return QString::fromLatin1(
        QCryptographicHash::hash(kKeySource.toUtf8(), QCryptographicHash::Md5).toHex());
}

TIntercom::TIntercom(QApplication *application) :
    QObject(nullptr), m_application(application), m_key(instanceKey()),
    // The segment's identity is a file in the user's own runtime directory, so each user
    // elects among their own instances only.
    m_segmentKey(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
                 m_key + QStringLiteral(".election")),
    m_workerThread(std::make_unique<WorkerThread>(QStringLiteral("TIntercomWorker"),
                                                  QStringLiteral("TIntercomWorker worker thread stopped"))) {
    qDebug() << "Created unique key from" << kKeySource << ":" << m_key;
    createWorker();
}

TIntercom::~TIntercom() {
    // Give up the segment before the sockets close: a client that sees its server go
    // elects at once, and must find the segment free to take over.
    m_sharedMemory.reset();
    stopWorkerThread();
}

bool TIntercom::electServer() {
    if (m_sharedMemory)
        return true;
    // Each step uses a fresh object: Qt 6.4 refuses a second operation on one object that
    // has a native key.
    auto create = [this] {
        auto memory = std::make_unique<QSharedMemory>();
        memory->setNativeKey(m_segmentKey);
        if (!memory->create(1, QSharedMemory::ReadWrite))
            return false;
        m_sharedMemory = std::move(memory);
        return true;
    };
    if (create())
        return true;
    // A segment left by an instance that died: attaching and detaching again removes it
    // when nobody else holds it, and then it can be created afresh.
    {
        QSharedMemory stale;
        stale.setNativeKey(m_segmentKey);
        if (stale.attach(QSharedMemory::ReadWrite))
            stale.detach();
    }
    return create();
}

void TIntercom::createWorker() {
    if (m_worker) {
        m_worker->disconnect(this);
        disconnect(m_worker);
        m_worker->deleteLater();
        m_worker = nullptr;
    }
    m_isServer = electServer();
    if (m_isServer)
        m_worker = new TServerWorker(this, m_key);
    else
        m_worker = new TClientWorker(this, m_key);
    emit isServerChanged(m_isServer);

    m_workerThread->adopt(m_worker);
    connect(m_worker, &TIntercomWorker::mergeInstance, this, &TIntercom::mergeInstance, Qt::QueuedConnection);
    connect(m_worker, &TIntercomWorker::raiseToFront, this, &TIntercom::raiseToFront);
    connect(this, &TIntercom::send, m_worker, qOverload<const QString &, int>(&TIntercomWorker::send));
    connect(this, &TIntercom::setExternalEditor, m_worker, &TIntercomWorker::setExternalEditor);
    m_workerThread->start();
}

bool TIntercom::waitForContinue() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    connect(m_worker, &TIntercomWorker::quit, &loop, &QEventLoop::quit, Qt::DirectConnection);
    connect(m_worker, &TIntercomWorker::cont, &loop, &QEventLoop::quit, Qt::DirectConnection);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // An answer that came before the wait began would otherwise be missed.
    if (!m_worker->quitReceived()) {
        timer.start(kContinueWaitMs);
        loop.exec();
    }
    return !m_worker->quitReceived();
}

void TIntercom::raiseToFront() {
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void TIntercom::stopWorkerThread() {
    // A worker whose thread could not be stopped stays alive with it.
    if (!m_workerThread->stop(kStopWaitMs, kStopWaitMs))
        m_worker = nullptr;
}
