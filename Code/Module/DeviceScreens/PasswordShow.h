#pragma once

#include <QString>

// Whether a device of an iOS version asks for its passcode when a backup
// starts: from 16.1, and from 15.7.1 below 16.0.
class PasswordShow
{
public:
    PasswordShow() = delete;
    static bool needShowPasswordWindow(const QString &iOSVersion);
};
