/*
 * Maps a chat app's number, 1 to 5, to the values the backup, parse, restore and usage-event code
 * works with, and builds the list of apps offered to the user. The lookups read only m_type, so
 * setType() changes all their results at once but leaves names and icons alone.
 */
#include "SocialAppItem.h"

#include "Backups/ChatAppBundle.h"

#include "Foundation/Localizable.h"

SocialAppItem::SocialAppItem(
    SocialAppType type, const QString &pathName, const QString &icon, const QString &highlighedIcon)
    : m_name(NSLocalizedString(pathName))
    , m_pathName(pathName)
    , m_icon(icon)
    , m_highlighedIcon(highlighedIcon)
    , m_type(type)
{ }

QString SocialAppItem::identifier() const
{
    return ChatAppBundle::identifier(m_type);
}

quint32 SocialAppItem::backupCategory() const
{
    switch (m_type) {
    case 1:
        return 0x20000;
    case 2:
        // Viber keeps its pictures in the photo library too.
        return 0x40002;
    case 3:
        return 0x80000;
    case 4:
        return 0x100000;
    case 5:
        return 0x400000;
    default:
        return 0;
    }
}

quint32 SocialAppItem::parseCategory() const
{
    // Only type 2 differs: its backup value 0x40002 is 0x40000 plus 0x2, and the parse leaves out
    // the 0x2 part.
    return m_type == 2 ? 0x40000 : backupCategory();
}

quint32 SocialAppItem::restoreType() const
{
    // Types 2 to 5 give type + 1. Type 1 shares the default 2 with unknown types, so a result of 2
    // does not prove that the type is valid.
    switch (m_type) {
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    default:
        return 2;
    }
}

QString SocialAppItem::eventName() const
{
    switch (m_type) {
    case 1:
        return QStringLiteral("WhatsApp");
    case 2:
        return QStringLiteral("Viber");
    case 3:
        return QStringLiteral("Kik");
    case 4:
        return QStringLiteral("LINE");
    case 5:
        return QStringLiteral("Wechat");
    default:
        return QString();
    }
}

// Each call makes new objects, so compare items from two calls by type(), not by pointer.
QList<SocialAppItemPtr> SocialAppItem::socialAppItems()
{
    return {
        std::make_shared<SocialAppItem>(1, QStringLiteral("WhatsApp"), QStringLiteral("restore_WhatsApp"),
            QStringLiteral("restore_WhatsApp_hp")),
        std::make_shared<SocialAppItem>(
            4, QStringLiteral("LINE"), QStringLiteral("restore_Line"), QStringLiteral("restore_Line_hp")),
        std::make_shared<SocialAppItem>(
            3, QStringLiteral("Kik"), QStringLiteral("restore_kik"), QStringLiteral("restore_kik_hp")),
        std::make_shared<SocialAppItem>(
            2, QStringLiteral("Viber"), QStringLiteral("restore_viber"), QStringLiteral("restore_viber_hp")),
        std::make_shared<SocialAppItem>(5, QStringLiteral("WeChat"), QStringLiteral("restore_Wechat"),
            QStringLiteral("restore_Wechat_hp")),
    };
}
