/*
 * Localizes a menu tree in place: the current title or text of each entry serves as the lookup key
 * and is overwritten with the result. Submenus are reached by recursion through their items.
 */
#include "QKMenu.h"

#include "AppShared/GlobalFunction.h"

#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QAction>

QKMenu::QKMenu(const QString &titleKey, QWidget *parent)
    : QMenu(titleKey, parent)
{ }

QString QKMenu::titleFromNSLocalizedString(const QString &key)
{
    if (key.contains(QLatin1String("%@")))
        return formatObjC(NSLocalizedString(key), {GlobalFunction::bundelName()});
    return NSLocalizedString(key);
}

void QKMenu::initMultilingual()
{
    setTitle(titleFromNSLocalizedString(title()));
    initSubMenuMultilingual(actions());
}

void QKMenu::initSubMenuMultilingual(const QList<QAction *> &items)
{
    for (QAction *item : items) {
        // The holder's title again: already localized texts come back unchanged.
        const QList<QObject *> holders = item->associatedObjects();
        // An action's associated objects may include widgets other than menus; the cast picks out
        // the menus.
        for (QObject *holder : holders) {
            if (auto *menu = qobject_cast<QMenu *>(holder))
                menu->setTitle(titleFromNSLocalizedString(menu->title()));
        }
        if (item->isSeparator())
            continue;
        item->setText(titleFromNSLocalizedString(item->text()));
        if (QMenu *sub = item->menu())
            initSubMenuMultilingual(sub->actions());
    }
}
