#pragma once

#include "IDecryptCallback.h"

// Decryption of an encrypted iOS backup folder into a new, unencrypted backup
// folder with the same layout, driven through a C interface.
//
// StartDecrypt copies its arguments, starts the run on a thread of the
// library and returns its handle at once. It answers null when callback is
// null, and also when no thread could be started, after OnBegin, OnError and
// OnEnd(false) were made on the caller's thread.
//
// Every run has its own handle and callback: OnBegin first, then OnProgress
// and at most one OnError, then exactly one OnEnd. A wrong password gives
// OnError before any OnProgress. StopDecrypt asks a run to stop; it then ends
// with OnEnd(false) and removes what it wrote. A handle that has ended is
// ignored.
extern "C" {
void *StartDecrypt(const char *source, const char *destination, const char *password, IDecryptCallback *callback);
void StopDecrypt(void *handle);
}
