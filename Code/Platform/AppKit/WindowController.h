#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>

// A window controller: its dialog is made on the first window() call
// (loadWindow), which then runs windowDidLoad. runModal() is an
// application-modal run; beginSheet() is a window-modal run on a parent window
// that calls its completion with the code given to endSheet()/endModal().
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

Q_SIGNALS:
    void windowClosed(int code);

protected:
    virtual QDialog *loadWindow();
    virtual void windowDidLoad() {}

private:
    QPointer<QDialog> m_window;
    std::function<void(int)> m_sheetCompletion;
    bool m_sheetOpen = false;
};
