/*
 * Pairs a recursive mutex with an atomic flag, so the mutex is touched only between the lock's
 * construction and destruction.
 */
#include "util/log_lock.h"

LogLock g_tcpIpLogLock;

LogLock::LogLock()
{
    m_initialised.store(true);
}

LogLock::~LogLock()
{
    m_initialised.store(false);
}

void LogLock::Acquire()
{
    if (m_initialised.load()) {
        m_mutex.lock();
    }
}

void LogLock::Release()
{
    if (m_initialised.load()) {
        m_mutex.unlock();
    }
}
