#pragma once

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>

// What the window controllers of sheets share: asking before a window closes
// by its close control, and taking away a sheet a parent already shows.
namespace SheetSupport {

// Asks before the window closes by its close control (or Escape); a refusal
// keeps the close from reaching the window at all. Install it after the
// window controller's own watcher, so it is asked first.
class CloseGuard : public QObject
{
public:
    CloseGuard(QObject *parent, std::function<bool()> ask)
        : QObject(parent)
        , m_ask(std::move(ask))
    { }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !m_ask()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_ask;
};

// Ends (with code) and hides every window-modal dialog the parent's window
// shows, other than keep.
inline void endOtherSheets(QWidget *parentWindow, const QDialog *keep, int code)
{
    if (!parentWindow)
        return;
    for (QDialog *other : parentWindow->window()->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
        if (other != keep && other->isVisible() && other->windowModality() == Qt::WindowModal) {
            other->done(code);
            other->hide();
        }
    }
}

} // namespace SheetSupport
