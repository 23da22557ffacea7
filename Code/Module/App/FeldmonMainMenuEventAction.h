#pragma once

#include "UpdateManager.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main menu and the target of its items: About, Check for Update,
// Guide, Feedback, Open Log, Support, Select All and Quit. The full-screen
// item stays disabled whenever its menu opens.
class FeldmonMainMenuEventAction : public QObject
{
    Q_OBJECT
public:
    explicit FeldmonMainMenuEventAction(QObject *parent = nullptr);
    ~FeldmonMainMenuEventAction() override;

    // The menu bar with every menu, localized; items are named
    // "aboutItem", "checkUpdateItem", "quitItem", "selectAllItem",
    // "fullScreenItem", "guideItem", "feedbackItem", "openLogItem",
    // "supportItem".
    QMenuBar *makeMenuBar(QWidget *parent = nullptr);
    // What Quit does (the application delegate's terminate).
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }

    void onMenuActionAbout();
    void onMenuActionCheckUpdate();
    void onMenuActionGuide();
    void onMenuActionFeedback();
    void openLogAction();
    void onMenuActionSupport();
    void onMenuSelectAll();
    void onMenuActionQuit();
    // The menu delegate: items with the full-screen action lose it.
    void menuWillOpen(QMenu *menu);

    UpdateManager *updateManager() const { return m_updateManager; }

private:
    QPointer<UpdateManager> m_updateManager;
    std::function<void()> m_quit;
};
