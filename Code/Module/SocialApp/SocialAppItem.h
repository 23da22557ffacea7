#pragma once

#include <QList>
#include <QString>

#include <memory>

// The chat-app number shared by the module and the backup records.
using SocialAppType = quint64;

// The module's pages.
enum SocialAppViewType : quint64 {
    SocialAppViewTypeAppList = 0,
    SocialAppViewTypeEntrance = 1,
    SocialAppViewTypeConnect = 2,
    SocialAppViewTypeBackup = 3,
    SocialAppViewTypeRestore = 4,
    SocialAppViewTypeBackupList = 5,
    SocialAppViewTypeResults = 6,
};

// One chat app the module backs up and restores: its names, icons and type;
// the bundle identifier and the categories of the backup, the parse and the
// restore follow from the type.
class SocialAppItem
{
public:
    SocialAppItem() = default;
    SocialAppItem(
        SocialAppType type, const QString &pathName, const QString &icon, const QString &highlighedIcon);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The English name: the app's folder below the documents backup folder.
    QString pathName() const { return m_pathName; }
    void setPathName(const QString &name) { m_pathName = name; }
    QString icon() const { return m_icon; }
    QString highlighedIcon() const { return m_highlighedIcon; }
    SocialAppType type() const { return m_type; }
    void setType(SocialAppType type) { m_type = type; }

    // Empty, 0, 0 and 2 for a type outside 1..5.
    QString identifier() const;
    quint32 backupCategory() const;
    quint32 parseCategory() const;
    quint32 restoreType() const;
    // The word of the app in usage-event labels ("WhatsApp", "Viber", "Kik",
    // "LINE", "Wechat"); empty outside 1..5.
    QString eventName() const;

    // The five apps in list order: WhatsApp, LINE, Kik, Viber, WeChat.
    static QList<std::shared_ptr<SocialAppItem>> socialAppItems();

private:
    QString m_name;
    QString m_pathName;
    QString m_icon;
    QString m_highlighedIcon;
    SocialAppType m_type = 0;
};

using SocialAppItemPtr = std::shared_ptr<SocialAppItem>;
