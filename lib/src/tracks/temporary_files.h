// The temporary files of outputs in progress, which a run ended by a
// signal removes before it exits.
#pragma once

namespace runzelk {

// `path` stays valid until it is forgotten. Safe from any thread.
void remember_temporary(const char* path);
void forget_temporary(const char* path);

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored when the
// program started) remove the remembered files and end the process with
// status 128 + the signal's number (130 for SIGINT, 143 for SIGTERM).
void remove_temporaries_on_signals();

}  // namespace runzelk
