#pragma once

#include "AppKit/WindowController.h"

#include <atomic>

class KUIView;
class QKColorButton;
class QLabel;
class VXProgress;

// What the contact and message restore sheets share: a white panel with the
// progress line, the bar and one button ("Cancel" while running, "OK" at the
// end), and the button's action.
class RestoreSheetWinCtr : public WindowController
{
    Q_OBJECT
public:
    bool isFinished() const { return m_isFinished.load(); }
    KUIView *bgView() const { return m_bgView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    VXProgress *progress() const { return m_progress; }
    QKColorButton *cancelBtn() const { return m_cancelBtn; }

    // The button: while running asks "Are you sure you want to cancel?" and
    // stops the restore on "Yes"; then (and always once finished) ends the sheet.
    void cancelRestore();

protected:
    RestoreSheetWinCtr(const QString &objectName, QObject *parent);
    QDialog *loadWindow() override;
    // Stops the restore; false when it can no longer be stopped (the device
    // is being written to), and the sheet then stays until it ends.
    virtual bool stopRunningRestore() = 0;
    // The line "<label> <p>%" with the figure in the theme colour, and the bar at p.
    void showProgressLine(const QString &label, float percent);
    // A localized format of "%@" and one figure part (figurePart, as "%d%%"):
    // the label escaped, the figure text in the theme colour.
    void showFigureLine(
        const QString &formatKey, const QString &figurePart, const QString &label, const QString &figure);
    // A plain line (outcome texts).
    void showLine(const QString &text);

    std::atomic<bool> m_isFinished {false};

private:
    QString m_objectName;
    KUIView *m_bgView = nullptr;
    QLabel *m_lblTitle = nullptr;
    VXProgress *m_progress = nullptr;
    QKColorButton *m_cancelBtn = nullptr;
};
