#pragma once

// SIGTERM, SIGINT and SIGHUP end the player through the same shutdown as
// File > Exit (logs flushed and closed, libVLC released, the listener
// joined), with exit status 0. The handler only writes a byte into a pipe;
// the GUI thread reads it and closes the frame.
void InstallShutdownSignals();

// A write to a pipe nobody reads any more (standard error into an ended
// "| tee") fails instead of ending the player. First thing in main.
void IgnoreBrokenPipes();

// A shutdown signal has arrived (the event loop may not have run yet).
bool ShutdownSignalReceived();
