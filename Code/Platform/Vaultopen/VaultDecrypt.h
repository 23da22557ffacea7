#pragma once

#include "IDecryptCallback.h"

#include <cstddef>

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
//
// The destination must be a new folder or an empty one: anything in it is
// left alone, and a failed run removes only what it wrote itself (and the
// folder when the run made it). Files of the backup that cannot be read or
// decrypted are skipped; the run then ends with one OnError naming them and
// OnEnd(true) ("completed with errors"); a file whose content is shorter than
// its record, or a folder in a file's place, counts as such a file.
//
// StartDecryptBytes takes the password as passwordLength bytes as given (a
// NUL byte included); StartDecrypt takes it up to its first NUL.
// WaitDecrypt returns once the run's thread has ended (at once for an unknown
// handle or when called from the run's own reports); at exit, runs still going
// are stopped and waited for, so no thread of the library outlives it.
extern "C" {
void *StartDecrypt(
    const char *source, const char *destination, const char *password, IDecryptCallback *callback);
void *StartDecryptBytes(const char *source, const char *destination, const char *password,
    size_t passwordLength, IDecryptCallback *callback);
void StopDecrypt(void *handle);
void WaitDecrypt(void *handle);
}
