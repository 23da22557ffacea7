#include "WindowController.h"

#include <QCloseEvent>
#include <QEvent>

WindowController::WindowController(QObject *parent)
    : QObject(parent)
{ }

WindowController::~WindowController()
{
    if (m_window) {
        // No completion and no signal run into a controller being destroyed.
        m_window->removeEventFilter(this);
        disconnect(m_window.data(), nullptr, this, nullptr);
        m_sheetCompletion = nullptr;
        delete m_window.data();
    }
}

QDialog *WindowController::window()
{
    if (m_window || m_loading)
        return m_window.data();
    m_loading = true;
    QDialog *dialog = loadWindow();
    m_loading = false;
    if (!dialog)
        dialog = new QDialog;
    m_window = dialog;
    dialog->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, &WindowController::finish);
    // Deleted by someone else (the parent window of a sheet going away): the
    // sheet is over without a code; the next window() call builds a new dialog.
    connect(dialog, &QObject::destroyed, this, [this] {
        m_sheetOpen = false;
        m_sheetCompletion = nullptr;
        m_closedWithoutCode = false;
    });
    windowDidLoad();
    return m_window.data();
}

bool WindowController::isWindowLoaded() const
{
    return !m_window.isNull();
}

QDialog *WindowController::loadWindow()
{
    return new QDialog;
}

void WindowController::showWindow()
{
    QDialog *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::close()
{
    if (m_window)
        m_window->close();
}

int WindowController::runModal()
{
    QDialog *w = window();
    w->setWindowModality(Qt::ApplicationModal);
    m_lastCode = 0;
    w->exec();
    return m_lastCode;
}

void WindowController::endModal(int code)
{
    if (!m_window)
        return;
    m_ending = true;
    m_closedWithoutCode = false;
    m_window->done(code);
    m_ending = false;
}

void WindowController::beginSheet(QWidget *parentWindow, std::function<void(int code)> completion)
{
    QDialog *w = window();
    if (m_sheetOpen) {
        qWarning("WindowController: a sheet is already open");
        return;
    }
    if (parentWindow) {
        QWidget *top = parentWindow->window();
        if (w->parentWidget() != top)
            w->setParent(top, w->windowFlags() | Qt::Dialog);
    }
    m_sheetCompletion = std::move(completion);
    m_sheetOpen = true;
    m_lastCode = 0;
    w->setWindowModality(Qt::WindowModal);
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::endSheet(int code)
{
    if (m_sheetOpen)
        endModal(code);
}

bool WindowController::isSheetOpen() const
{
    return m_sheetOpen;
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Test the event type first: during the dialog's destruction other events
    // arrive here, when it must no longer be treated as a QDialog.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Close || type == QEvent::Show) && watched == m_window.data()) {
        // The dialog turns a close into reject() while the event is handled;
        // finish() then sees this flag. A close the dialog refused leaves the
        // flag set, so showing the dialog again clears it.
        if (type == QEvent::Close && !m_ending)
            m_closedWithoutCode = true;
        else if (type == QEvent::Show)
            m_closedWithoutCode = false;
    }
    return QObject::eventFilter(watched, event);
}

void WindowController::finish(int result)
{
    const int code = m_closedWithoutCode ? m_closeCode : result;
    m_closedWithoutCode = false;
    m_lastCode = code;
    if (m_sheetOpen) {
        m_sheetOpen = false;
        std::function<void(int)> completion = std::move(m_sheetCompletion);
        m_sheetCompletion = nullptr;
        if (completion)
            completion(code);
    }
    Q_EMIT windowClosed(code);
}
