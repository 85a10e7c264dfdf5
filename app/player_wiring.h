#pragma once

// Joins the parts of the player that the shell reaches through its hooks:
// the update check, the node address, the adapters, the command listener
// (and how it posts to the view), the announcement and the two dialogs.
void InstallPlayerHooks();
