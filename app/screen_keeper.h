#pragma once

// While the player runs, the screen never blanks or powers down: the X
// screen saver and DPMS are suspended for as long as the player's own
// connection to the X server lives (XScreenSaverSuspend), so they come back
// by themselves when the player ends, however it ends.
void KeepScreenAwake();
void LetScreenSleep();
