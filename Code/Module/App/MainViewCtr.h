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
class MainViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit MainViewCtr(QObject *parent = nullptr);

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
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
