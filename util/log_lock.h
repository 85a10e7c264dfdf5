#pragma once
#include <atomic>
#include <mutex>

// The lock of the TCP/IP error log: recursive, so the owning thread may take
// it again. Acquire and Release do nothing before static initialisation has
// set it up or after process exit has torn it down, so a log line written at
// those moments goes out unserialised instead of touching a dead lock.
class LogLock {
public:
    LogLock();
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

    void Acquire();
    void Release();

private:
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_initialised; // zero (false) in static storage until the constructor runs
};

extern LogLock g_tcpIpLogLock;

// Holds a LogLock for one scope.
class LogLockHolder {
public:
    explicit LogLockHolder(LogLock& lock) : m_lock(lock) { m_lock.Acquire(); }
    ~LogLockHolder() { m_lock.Release(); }
    LogLockHolder(const LogLockHolder&) = delete;
    LogLockHolder& operator=(const LogLockHolder&) = delete;

private:
    LogLock& m_lock;
};
