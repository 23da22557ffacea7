#pragma once

#include <cstdint>

// The receiver of one decryption's reports. The library calls it on its own
// thread, one report at a time, and never after OnEnd has returned.
// The first argument is the run's context pointer (its handle).
class IDecryptCallback
{
public:
    virtual void OnBegin(void *context) = 0;
    // true: the destination holds the whole decrypted backup; false: the run
    // failed or was stopped and what it had written was removed.
    virtual void OnEnd(void *context, bool ok) = 0;
    virtual void OnProgress(void *context, uint64_t done, uint64_t total) = 0;
    // A UTF-8 message; an error during a run is followed by OnEnd(false).
    virtual void OnError(void *context, const char *message) = 0;

protected:
    ~IDecryptCallback() = default;
};
