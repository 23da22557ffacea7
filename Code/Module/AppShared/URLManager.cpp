/*
 * Builds the application's web addresses from entries in the bundle's information dictionary. The
 * named getters pass their key to localURLWithKey(), which fills in the product id and may append
 * the version. newVersionURL() reads the user defaults instead. No result is stored here, so each
 * call looks its key up again.
 */
#include "URLManager.h"

#include "Foundation/MainBundle.h"
#include "Foundation/UserDefaults.h"

QString URLManager::localURLWithKey(const QString &key)
{
    const QVariant raw = MainBundle::objectForInfoDictionaryKey(key);
    if (!raw.isValid())
        return QString();
    if (key == QLatin1String("HomeString") || key == QLatin1String("Copyright"))
        return raw.toString();
    QString value = raw.toString();
    // A web address template: only its first "%@" is filled. Localized
    // formats are filled by formatObjC, which would read "%2F" as an argument.
    const qsizetype placeholder = value.indexOf(QLatin1String("%@"));
    // The 2 is the length of "%@". With pid 12 and version 3.1, "page?pid=%@" becomes
    // "page?pid=12", then "page?pid=12&v=3.1" if versions are on.
    if (placeholder >= 0)
        value.replace(placeholder, 2, pidStr());
    if (linkHasVersion())
        value += QStringLiteral("&v=") + MainBundle::shortVersion();
    return value;
}

QString URLManager::pidStr()
{
    return MainBundle::stringForInfoDictionaryKey(QStringLiteral("pid"));
}

bool URLManager::linkHasVersion()
{
    // A missing entry converts to 0, so versions stay off unless the value is exactly 1.
    return MainBundle::objectForInfoDictionaryKey(QStringLiteral("LinkHasVersion")).toLongLong() == 1;
}

QString URLManager::supportURL()
{
    return localURLWithKey(QStringLiteral("SupportURL"));
}
QString URLManager::contactUSURL()
{
    // The key must match the dictionary entry letter for letter; a key that is not found gives an
    // empty address.
    return localURLWithKey(QStringLiteral("CustmomerURL"));
}
QString URLManager::guideURL()
{
    return localURLWithKey(QStringLiteral("GuideURL"));
}
QString URLManager::zenoaURL()
{
    return localURLWithKey(QStringLiteral("ZenoaPageURL"));
}
QString URLManager::keldruskURL()
{
    return localURLWithKey(QStringLiteral("KeldruskPageURL"));
}
QString URLManager::forgetAppleIDOrPasswordURL()
{
    return localURLWithKey(QStringLiteral("ForgetAppleIDURL"));
}
QString URLManager::unlockAccountURL()
{
    return localURLWithKey(QStringLiteral("UnlockAccountURL"));
}
QString URLManager::twoStepVerifyURL()
{
    return localURLWithKey(QStringLiteral("TwoStepVerifyURL"));
}
QString URLManager::appleHelperURL()
{
    return localURLWithKey(QStringLiteral("AppleHelperURL"));
}
QString URLManager::faceBookURL()
{
    return localURLWithKey(QStringLiteral("FaceBookURL"));
}
QString URLManager::restoreSuccessURL()
{
    return localURLWithKey(QStringLiteral("RestoreSuccessURL"));
}
QString URLManager::homeURL()
{
    // Not the same key as "HomeString", so this value does get the id and the version.
    return localURLWithKey(QStringLiteral("HomeURL"));
}
QString URLManager::copyright()
{
    return localURLWithKey(QStringLiteral("Copyright"));
}
QString URLManager::downgradeUrl()
{
    return localURLWithKey(QStringLiteral("DowngradeUrl"));
}
QString URLManager::updatesURL()
{
    return localURLWithKey(QStringLiteral("UpdateURL"));
}
QString URLManager::firstRunURL()
{
    // Key and method names differ here, so search for the key when tracing an entry.
    return localURLWithKey(QStringLiteral("InstallURL"));
}
QString URLManager::appleIDLockedURL()
{
    return localURLWithKey(QStringLiteral("AppleIDLockedURL"));
}
QString URLManager::mavrelixoURL()
{
    return localURLWithKey(QStringLiteral("MavrelixoURL"));
}
QString URLManager::productURL()
{
    return localURLWithKey(QStringLiteral("ProductURL"));
}

QString URLManager::newVersionURL()
{
    // Returned as stored: neither the product id nor the version is added.
    return UserDefaults::standard().stringForKey(QStringLiteral("NewVersionURL"));
}
