#pragma once

// Joins the parts of the player that the shell reaches through its hooks:
// the command listener, and how it posts to the view.
void InstallPlayerHooks();
