#pragma once

struct libvlc_instance_t;

// Routes libVLC's log into the player's journal lines: its errors only, less
// the ones that are expected on a show PC and change nothing (no sound
// server, so ALSA plays; hardware decoders tried and not found; the warm-up
// clip's memory input being probed). Everything else libVLC says stays out
// of the output. A missing sound device is told once ("no sound device:
// playing without sound"), and ALSA's own lines about it are kept out.
void RouteLibVlcLog(libvlc_instance_t* instance);

// Whether an error line of libVLC's is one of those expected ones.
bool IsHarmlessLibVlcError(const char* text);
