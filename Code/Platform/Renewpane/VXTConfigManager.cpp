/*
 * Supplies the update check's settings from one shared object, with fallbacks to user defaults,
 * the bundle and the system folders where the application has set nothing.
 */
#include "VXTConfigManager.h"

#include "Foundation/MainBundle.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>
#include <QVersionNumber>

VXTConfigManager *VXTConfigManager::shared()
{
    static VXTConfigManager instance;
    return &instance;
}

// Both sources are trimmed, so an address made only of blanks counts as unset.
QString VXTConfigManager::feedURL() const
{
    if (!m_severURL.trimmed().isEmpty())
        return m_severURL.trimmed();
    return UserDefaults::standard().stringForKey(QStringLiteral("UpdateCheckURL")).trimmed();
}

// The fallback compares numbers, not text: "1.10" against "1.9" gives a positive result because 10
// is above 9.
int VXTConfigManager::compareVersion(const QString &a, const QString &b) const
{
    if (m_compare)
        return m_compare(a, b);
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b));
}

QString VXTConfigManager::currentVersion() const
{
    return m_currentVersion.isEmpty() ? MainBundle::shortVersion() : m_currentVersion;
}

QString VXTConfigManager::productName() const
{
    return m_productName.isEmpty() ? MainBundle::bundleName() : m_productName;
}

QString VXTConfigManager::downloadFolder() const
{
    if (!m_downloadFolder.isEmpty())
        return m_downloadFolder;
    // Qt may return an empty location; the home folder then stands in.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads;
}
