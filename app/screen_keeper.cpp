/*
 * Keeps a second X connection, apart from Qt's, just to carry the screen saver suspension.
 */
#include "app/screen_keeper.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "util/event_line.h"

namespace {

Display* g_keeperDisplay = nullptr;

} // namespace

void KeepScreenAwake()
{
    if (g_keeperDisplay != nullptr) {
        return;
    }
    g_keeperDisplay = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    if (g_keeperDisplay == nullptr || !XScreenSaverQueryExtension(g_keeperDisplay, &event, &error)) {
        EventLine("cannot keep the screen awake: no screen saver extension on this X server");
        return;
    }
    XScreenSaverSuspend(g_keeperDisplay, True);
    // No later request on this connection would push the suspension out, so without the flush it
    // could stay in Xlib's buffer.
    XFlush(g_keeperDisplay);
}

void LetScreenSleep()
{
    if (g_keeperDisplay != nullptr) {
        XCloseDisplay(g_keeperDisplay); // ends the suspension
        g_keeperDisplay = nullptr;
    }
}
