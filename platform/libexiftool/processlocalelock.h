#pragma once

#include <pthread.h>

/// The process-wide lock of work that touches the process's locale. Changing it (a library
/// that sets the numeric locale while it parses) and starting or ending an embedded Perl
/// interpreter, which sets up its own locale from the process's and fails when that changes
/// meanwhile, each hold the lock alone. Work inside a running interpreter holds it shared:
/// an interpreter starting beside it fails as well.
///
/// A thread waiting to hold it alone goes before any new shared holder, so that a long run of
/// short shared holds (a metadata copy is hundreds of calls) keeps it waiting for one of them
/// at most. Shared holds therefore must not nest: the inner one would wait behind the waiting
/// thread, which waits for the outer one.
///
/// Lockable and shared-lockable, for std::unique_lock and std::shared_lock. Never destroyed:
/// interpreters may still run on other threads while the process exits.
class ProcessLocaleLock {
public:
    static ProcessLocaleLock &instance();

    void lock();
    void unlock();
    void lock_shared();
    /// False, at once, while the lock is held alone or a thread waits to hold it alone.
    bool try_lock_shared();
    void unlock_shared();

    ProcessLocaleLock(const ProcessLocaleLock &) = delete;
    ProcessLocaleLock &operator=(const ProcessLocaleLock &) = delete;

private:
    ProcessLocaleLock() = default;
    pthread_rwlock_t m_lock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
};
