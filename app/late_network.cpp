/*
 * Polls the adapter list from a timer in the event loop until an IPv4 address turns up, then
 * restarts the command listener and announces the node, once.
 */
#include "app/late_network.h"

#include <QCoreApplication>
#include <QTimer>

#include "net/adapter_list.h"
#include "net/announcement.h"
#include "net/command_listener.h"
#include "util/event_line.h"

void WatchForLateNetwork()
{
    if (AdapterWithAddressListed()) {
        return;
    }
    EventLine("no network adapter with an IPv4 address yet; looking again every 2 s");
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!RereadAdapterList()) {
            return;
        }
        // Stopped before the restart so that it happens once; deleteLater because the timer is
        // still emitting this signal.
        timer->stop();
        timer->deleteLater();
        EventLine("network adapter %s is up: listening and announcing there", ListenerLocalAddress().c_str());
        StopCommandListenerThread();
        if (!StartCommandListenerThread()) {
            EventLine("%s", "the command listener could not be started again");
        }
        AnnounceNode();
    });
    timer->start(2000);
}
