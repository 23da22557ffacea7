#pragma once

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>

// A window controller: its dialog is made on the first window() call
// (loadWindow), which then runs windowDidLoad. runModal() is an
// application-modal run (exec()); beginSheet() is a window-modal run on a
// parent window that calls its completion once, with the code given to
// endSheet()/endModal().
//
// Codes: endModal(code)/endSheet(code) end the run with code (QDialog::done).
// Closing the window without a code (its close button, close()) ends it with
// closeCode(), -1 unless a subclass sets another with setCloseCode(); the
// dialog's own accept()/reject() (Return, Escape) give 1 and 0.
// windowClosed(code) is emitted each time the dialog finishes.
// The controller deletes its dialog when destroyed; a sheet still open then
// is closed without calling its completion, and so is a sheet whose dialog is
// deleted with its parent window. GUI thread only.
class WindowController : public QObject
{
    Q_OBJECT
public:
    explicit WindowController(QObject *parent = nullptr);
    ~WindowController() override;

    QDialog *window();
    bool isWindowLoaded() const;

    void showWindow();
    void close();

    int runModal();
    void endModal(int code);

    void beginSheet(QWidget *parentWindow, std::function<void(int code)> completion);
    void endSheet(int code);
    bool isSheetOpen() const;

    int closeCode() const { return m_closeCode; }

Q_SIGNALS:
    void windowClosed(int code);

protected:
    virtual QDialog *loadWindow();
    virtual void windowDidLoad() { }
    void setCloseCode(int code) { m_closeCode = code; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void finish(int result);
    int m_closeCode = -1;
    int m_lastCode = 0;
    bool m_ending = false;
    bool m_closedWithoutCode = false;
    bool m_loading = false;
    QPointer<QDialog> m_window;
    std::function<void(int)> m_sheetCompletion;
    bool m_sheetOpen = false;
};
