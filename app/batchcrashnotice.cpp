/*
 * Prepares all text before the batch runs, because a crash handler must not allocate memory. The
 * constructor publishes the object through a global pointer, setState then changes only atomics,
 * and on a crash Crashpad calls writeNotice, which writes the lines that the states select.
 */
#include "batchcrashnotice.h"

#include "client/crashpad_client.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The handler is a plain function without a context argument, so it finds the notice here.
std::atomic<const BatchCrashNotice *> s_notice{nullptr};

bool writeNotice(int, siginfo_t *, ucontext_t *) {
    if (const BatchCrashNotice *notice = s_notice.load())
        notice->write(STDERR_FILENO);
    // The crash reporter still writes its report.
    return false;
}

// write may take only part of the bytes, so the loop goes on from where it stopped. A signal's
// interruption is retried; any other failure ends it quietly.
void writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    size_t size = size_t(bytes.size());
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace

BatchCrashNotice::BatchCrashNotice(const QStringList &files) :
    m_states(std::make_unique<std::atomic<State>[]>(size_t(files.size()))) {
    m_inHandLines.reserve(size_t(files.size()));
    m_waitingLines.reserve(size_t(files.size()));
    for (const QString &file : files) {
        m_inHandLines.push_back(QStringLiteral("The program crashed on file '%1'\n").arg(file).toUtf8());
        m_waitingLines.push_back(QStringLiteral("Not processed: '%1'\n").arg(file).toUtf8());
    }
    for (size_t i = 0; i < m_waitingLines.size(); ++i)
        m_states[i].store(State::Waiting);
    // Published after the lines and states are complete and before the handler is installed; the
    // destructor undoes the two steps in reverse.
    s_notice.store(this);
    crashpad::CrashpadClient::SetFirstChanceExceptionHandler(&writeNotice);
}

BatchCrashNotice::~BatchCrashNotice() {
    crashpad::CrashpadClient::SetFirstChanceExceptionHandler(nullptr);
    s_notice.store(nullptr);
}

void BatchCrashNotice::setState(int file, State state) {
    if (file >= 0 && size_t(file) < m_waitingLines.size())
        m_states[size_t(file)].store(state);
}

// With a done, b in hand and c waiting, it names b as crashed, then c as not processed, and leaves
// a out.
void BatchCrashNotice::write(int fd) const {
    for (size_t i = 0; i < m_inHandLines.size(); ++i) {
        if (m_states[i].load() == State::InHand)
            writeAll(fd, m_inHandLines[i]);
    }
    for (size_t i = 0; i < m_waitingLines.size(); ++i) {
        if (m_states[i].load() == State::Waiting)
            writeAll(fd, m_waitingLines[i]);
    }
}
