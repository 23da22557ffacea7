#pragma once

#include "MainViewCtrProtocol.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QPointer>

#include <memory>

class ModuleItem;
class ModuleItemViewCtr;
class QLabel;

// The home view: five module tiles at fixed places. The tile under the mouse
// shows the hover look; a release on a tile reports it to the delegate.
// Keyboard: the tiles take the focus by Tab in tile order, the arrow keys
// move the focus to the nearest tile in their direction, and Return, Enter
// or Space opens the focused tile as a click does. The focused tile shows
// the focus ring.
class MainViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit MainViewCtr(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    MainViewCtrProtocol *delegate() const { return m_delegate.get(); }

    QList<std::shared_ptr<ModuleItem>> moduleItems() const { return m_moduleItems; }
    QList<ModuleItemViewCtr *> moduleItemsView() const { return m_moduleItemsView; }
    QWidget *modulesView() const { return m_modulesView; }
    QLabel *newBadge() const { return m_newBadge; }

    // Hit-testing in modulesView coordinates; -1 when on no tile.
    int tileIndexAt(const QPointF &point) const;
    // Hover look for the tile under point (every other tile normal).
    void updateModuleItem(const QPointF &point);
    // A release at point: usage events, then the delegate hears the tile.
    void selectItem(const QPointF &point);
    // Opens the tile at index (in moduleItemsView order) as a click does.
    void openTile(int index);
    // The tile the arrow key leads to from the tile at index; -1 when none
    // lies in that direction.
    int neighbourTile(int index, int key) const;
    // The tile that has the keyboard focus; -1 when none has.
    int focusedTile() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupModuleItems();

    WeakDelegate<MainViewCtrProtocol> m_delegate;
    QList<std::shared_ptr<ModuleItem>> m_moduleItems;
    QList<ModuleItemViewCtr *> m_moduleItemsView;
    QPointer<QWidget> m_modulesView;
    QPointer<QLabel> m_newBadge;
};
