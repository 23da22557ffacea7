/*
 * Holds the one shared settings object and works out the fallbacks at each read, so a default path
 * or version is not stored in the members.
 */
#include "VXFConfigManager.h"

#include "Foundation/MainBundle.h"
#include "Foundation/UserDefaults.h"

#include <QDir>

VXFConfigManager *VXFConfigManager::shared()
{
    static VXFConfigManager instance;
    return &instance;
}

QString VXFConfigManager::tempPath() const
{
    return m_tempPath.isEmpty() ? QDir::tempPath() : m_tempPath;
}

QString VXFConfigManager::appVersion() const
{
    return m_appVersion.isEmpty() ? MainBundle::shortVersion() : m_appVersion;
}

QString VXFConfigManager::feedbackURL() const
{
    // Read anew on each call; trimming makes a value of blanks count as no address.
    return UserDefaults::standard().stringForKey(QStringLiteral("FeedbackURL")).trimmed();
}
