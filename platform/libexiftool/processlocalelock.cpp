/*
 * Forwards every lock operation to one pthread read-write lock shared by the whole process; the
 * pthread result codes are dropped except in try_lock_shared, where any non-zero result means not
 * acquired.
 */
#include "processlocalelock.h"

ProcessLocaleLock &ProcessLocaleLock::instance() {
    // Constant-initialised and trivially destroyed: usable before main and during exit.
    static ProcessLocaleLock lock;
    return lock;
}

void ProcessLocaleLock::lock() {
    pthread_rwlock_wrlock(&m_lock);
}

void ProcessLocaleLock::unlock() {
    pthread_rwlock_unlock(&m_lock);
}

void ProcessLocaleLock::lock_shared() {
    pthread_rwlock_rdlock(&m_lock);
}

bool ProcessLocaleLock::try_lock_shared() {
    return pthread_rwlock_tryrdlock(&m_lock) == 0;
}

void ProcessLocaleLock::unlock_shared() {
    pthread_rwlock_unlock(&m_lock);
}
