#pragma once

// Command ids of the frame's menu, as the menu resource numbers them.
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_FILE_MOVIE_TO_LOAD = 32771;
inline constexpr int ID_PLAYER_CONTROLS = 32772;
inline constexpr int ID_FULL_SCREEN_ACTIVATE = 32773;
inline constexpr int ID_NODE_ADDRESS = 32774;

inline constexpr const char* kAppTitle = "AXO_VideoPlayer";
