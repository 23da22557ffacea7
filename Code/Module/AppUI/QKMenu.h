#pragma once

#include <QList>
#include <QMenu>

class QAction;

// A menu that localizes its own title and every item's title (submenus
// included) through the string tables; keys holding "%@" get the product
// name put in.
class QKMenu : public QMenu
{
    Q_OBJECT
public:
    explicit QKMenu(const QString &titleKey, QWidget *parent = nullptr);

    // Localizes the menu and its items; run once its items are added.
    void initMultilingual();
    void initSubMenuMultilingual(const QList<QAction *> &items);
    static QString titleFromNSLocalizedString(const QString &key);
};
