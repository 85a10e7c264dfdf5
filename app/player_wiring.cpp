/*
 * Fills the function pointers through which the listener, the adapter code and the view reach the
 * rest of the player. It has to run before the frame is created, because the start-up steps and
 * the menu go through these hooks.
 */
#include "app/player_wiring.h"

#include "app/late_network.h"
#include "app/status_publisher.h"
#include "app/update_check_ui.h"


#include "dialogs/node_address.h"
#include "dialogs/player_controls.h"
#include "net/adapter_list.h"
#include "net/announcement.h"
#include "net/command_listener.h"
#include "net/node_address.h"
#include "update/release_check.h"
#include "view/player_hooks.h"
#include "util/event_line.h"
#include "view/view_events.h"

namespace {

void ShowAdapterMessage(const char* text)
{
    ShowStartupMessage(nullptr, text);
}

} // namespace

void InstallPlayerHooks()
{
    g_commandPosters.postCommand = &PostViewCommand;
    g_commandPosters.postFullScreen = &PostRemoteFullScreen;
    g_listenerLocalAddress = &ListenerLocalAddress;
    g_adapterMessage = &ShowAdapterMessage;
    InstallUpdateCheckUi();

    g_playerHooks.checkForUpdatedVersion = &CheckForUpdatedVersion;
    g_playerHooks.readNodeAddress = [] {
        ReadNodeAddressFile();
        // 0 means no address is set: the line is left out, but the status is still published and 0
        // returned.
        if (g_nodeAddress != 0) {
            EventLine("node address %d", g_nodeAddress);
        }
        PublishStatusNow(); // a query during the start-up already tells the node
        return static_cast<int>(g_nodeAddress);
    };
    g_playerHooks.readAdapterList = &ReadAdapterList;
    g_playerHooks.startCommandListener = &StartCommandListenerThread;
    g_playerHooks.announceNode = [] {
        PublishStatusNow(); // the announcement holds the GUI thread for its answer
        AnnounceNode();
        // Returns at once when an adapter is already listed; otherwise its timer repeats the
        // announcement when a network appears.
        WatchForLateNetwork(); // the start-up's end: the network may come later
    };
    // WatchForLateNetwork calls the same stop and start functions directly, so changing these
    // hooks does not change its restart.
    g_playerHooks.stopCommandListener = &StopCommandListenerThread;
    g_playerHooks.openPlayerControls = &OpenPlayerControls;
    g_playerHooks.openNodeAddress = &RunNodeAddressDialog;
}
