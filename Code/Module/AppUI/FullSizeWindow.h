#pragma once

#include "Controls/WindowDragHelper.h"

#include <QDialog>

class QAbstractButton;
class WindowFrame;

// The window of the main window and the dialogs: no system title bar, the
// content reaches the top edge, the window moves by dragging its background,
// and three standard buttons (close, minimize, zoom/full screen) sit in the
// upper left corner of the title area. Escape closes it like the close
// button; closing always ends a modal run through the window's own close
// (codes: see WindowController).
class FullSizeWindow : public QDialog
{
    Q_OBJECT
public:
    enum StandardButton { CloseButton, MiniaturizeButton, ZoomButton };

    // Height of the title area at the top of the content.
    static constexpr int kTitleBarHeight = 28;

    explicit FullSizeWindow(QWidget *parent = nullptr);

    // Frameless, movable by the background; zoom hidden, minimize and close shown.
    void config();

    static constexpr bool canBecomeKeyWindow() { return true; }

    bool closeBtnHidded() const { return m_closeBtnHidded; }
    void setCloseBtnHidded(bool hidden);
    bool miniBtnHidded() const { return m_miniBtnHidded; }
    void setMiniBtnHidded(bool hidden);
    bool fullScreenBtnHidded() const { return m_fullScreenBtnHidded; }
    void setFullScreenBtnHidded(bool hidden);

    QAbstractButton *standardWindowButton(StandardButton which) const;

    // Corner radius of the window's content (5 for windows of the system).
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // Sent before the window closes, however it closes.
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_closeBtnHidded = false;
    bool m_miniBtnHidded = false;
    bool m_fullScreenBtnHidded = true;
    double m_cornerRadius = 5;
    WindowFrame *m_frame = nullptr;
    WindowDragHelper m_drag;
};
