#pragma once

#include <QString>

// The receiver of one decryption's reports, on the GUI thread, in the order
// the library made them.
class iTunesBackUpDecryptDelegate
{
public:
    virtual ~iTunesBackUpDecryptDelegate() = default;
    virtual void iTunesBackUpDecryptDidBegin() = 0;
    virtual void iTunesBackUpDecryptSuccess() = 0;
    virtual void iTunesBackUpDecryptDidStop() = 0;
    // Percent, 0 to 100.
    virtual void iTunesBackUpDecryptProgress(float percent) = 0;
    virtual void iTunesBackUpDecryptError(const QString &message) = 0;
};
