#include "app/player_wiring.h"

#include "net/command_listener.h"
#include "view/player_hooks.h"
#include "view/view_events.h"

void InstallPlayerHooks()
{
    g_commandPosters.postCommand = &PostViewCommand;
    g_commandPosters.postFullScreen = &PostRemoteFullScreen;
    g_playerHooks.startCommandListener = &StartCommandListenerThread;
    g_playerHooks.stopCommandListener = &StopCommandListenerThread;
}
