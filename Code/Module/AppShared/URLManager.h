#pragma once

#include <QString>

// Every web address the application opens, read from the Info.plist by key.
// A value may hold one "%@", filled with the product id ("pid"); with
// "LinkHasVersion" = 1 the version is appended as "&v=<version>".
class URLManager
{
public:
    URLManager() = delete;

    static QString supportURL();
    static QString contactUSURL();
    static QString guideURL();
    static QString zenoaURL();
    static QString keldruskURL();
    static QString forgetAppleIDOrPasswordURL();
    static QString unlockAccountURL();
    static QString twoStepVerifyURL();
    static QString appleHelperURL();
    static QString faceBookURL();
    static QString restoreSuccessURL();
    static QString homeURL();
    static QString copyright();
    static QString downgradeUrl();
    static QString updatesURL();
    static QString firstRunURL();
    static QString appleIDLockedURL();
    static QString mavrelixoURL();
    static QString productURL();
    // Address of the text file that names the newest version (a setting,
    // user-defaults key "NewVersionURL"; empty when unset).
    static QString newVersionURL();

    static QString pidStr();
    static bool linkHasVersion();
    // Empty when the key is missing.
    static QString localURLWithKey(const QString &key);
};
