#pragma once

#include "WindowWatch.h"

#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "AppKit/Workspace.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMutex>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Helpers for the Recover to Mac tests: answering the folder panel and the
// message boxes as a user would, and recording what the workspace was asked
// to open.

// Runs action on the folder panel once it shows (nothing after 10 s).
inline void whenPanel(std::function<void(QFileDialog *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        QFileDialog *panel = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                panel = d;
        }
        if (!panel && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (panel)
            action(panel);
    });
    timer->start();
}

// Chooses folder in the panel and presses its accept button (or cancels).
inline void choosePanelFolder(const QString &folder)
{
    whenPanel([folder](QFileDialog *panel) {
        if (folder.isEmpty()) {
            panel->reject();
            return;
        }
        panel->setDirectory(folder);
        panel->selectFile(folder);
        // The panel's own accept button, as the user presses it.
        auto *box = panel->findChild<QDialogButtonBox *>();
        QAbstractButton *choose = nullptr;
        for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>()) {
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                choose = button;
        }
        if (choose && choose->isEnabled())
            QTest::mouseClick(choose, Qt::LeftButton);
        else
            QMetaObject::invokeMethod(panel, "accept");
    });
}

// Answers the next message box with its left or right button and keeps its
// message. Other windows that are modal meanwhile (the panel, the progress
// sheet) are passed over. icon, when given, gets the box's icon kind.
inline void answerNextBox(
    const QString &button, std::shared_ptr<QString> message, std::shared_ptr<qint64> icon = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    QObject::connect(timer, &QTimer::timeout, [timer, button, message, icon, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *field = modal && modal->isVisible()
            ? modal->findChild<KUILinkTextField *>(QStringLiteral("messageField"))
            : nullptr;
        if (!field && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!field)
            return;
        *message = field->stringValue();
        if (auto *view = modal->findChild<QWidget *>(QStringLiteral("messageIconView")); view && icon)
            *icon = view->property("messageIcon").toLongLong();
        if (button == QLatin1String("Escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else if (auto *answer = modal->findChild<QKColorButton *>(button))
            QTest::mouseClick(answer, Qt::LeftButton);
    });
    timer->start();
}

// What the workspace was asked to open, while it lives.
class WorkspaceLog
{
public:
    WorkspaceLog()
        : m_opened(std::make_shared<Opened>())
    {
        std::shared_ptr<Opened> opened = m_opened;
        Workspace::setRecorderForTesting([opened](const QString &kind, const QString &target) {
            QMutexLocker lock(&opened->mutex);
            opened->list.append(kind + QLatin1Char(':') + target);
            return true;
        });
    }
    ~WorkspaceLog() { Workspace::setRecorderForTesting(nullptr); }
    QStringList opened() const
    {
        QMutexLocker lock(&m_opened->mutex);
        return m_opened->list;
    }

private:
    struct Opened
    {
        QMutex mutex;
        QStringList list;
    };
    std::shared_ptr<Opened> m_opened;
};
