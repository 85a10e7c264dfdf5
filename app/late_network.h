#pragma once

// After the start-up: when no adapter had an IPv4 address (a show PC whose
// network comes up after the player), looks again every 2 s; once one has,
// the listener moves to it and the node is announced. Each step is a line
// on standard error.
void WatchForLateNetwork();
