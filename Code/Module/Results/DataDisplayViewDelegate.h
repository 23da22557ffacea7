#pragma once

#include "DataManager/DataDisplaySource.h"

// The owner of a results screen: the module of the scan's source.
class DataDisplayViewDelegate
{
public:
    virtual ~DataDisplayViewDelegate() = default;
    virtual void backToPreviousPage() = 0;
    virtual void backToHomePage() = 0;
    virtual DataDisplaySource dataDisplaySource() = 0;
    // Last step of the finish handling.
    virtual void parsingEnd() { }
    // Asked before Back or Home leaves the screen; false keeps it (the owner
    // may first ask what to do with what the screen shows).
    virtual bool shouldLeaveResults() { return true; }
    // Declared for the owners; the screen never sends it.
    virtual void stopBackup() { }
    // Recover to Device on a social-app backup.
    virtual void restoreSocialAppToDevice() { }
};
