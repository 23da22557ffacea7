#pragma once

#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/WindowController.h"

#include <QLabel>
#include <QPointer>

#include <functional>

// The wait window of a play: a spinner, a line of text and a Cancel button,
// run modally while the file to play is copied. Closing it however it is
// closed ends its modal run.
class ExportVideoWatiWindow : public WindowController
{
    Q_OBJECT
public:
    explicit ExportVideoWatiWindow(QObject *parent = nullptr);
    ~ExportVideoWatiWindow() override;

    // Outlets (the window loads on first use).
    QKImageView *progress();
    QLabel *remindText();
    QKColorButton *cancelBtn();

    // Kept for callers that run work of their own behind the window; the
    // screens here neither set nor call it.
    std::function<void()> exportBlock() const { return m_exportBlock; }
    void setExportBlock(std::function<void()> block) { m_exportBlock = std::move(block); }

    void cancelExport();

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    QPointer<QKImageView> m_progress;
    QPointer<QLabel> m_remindText;
    QPointer<QKColorButton> m_cancelBtn;
    std::function<void()> m_exportBlock;
};
