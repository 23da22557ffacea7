#pragma once

#include <QWidget>

// The root view of a grid cell: keeps a hover flag up to date while the
// mouse enters, moves in and leaves it, and reports each change. It draws
// nothing of its own.
class RightGridBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit RightGridBaseView(QWidget *parent = nullptr);

    bool isHover() const { return m_hover; }

Q_SIGNALS:
    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool mouseIsInside() const;

    bool m_hover = false;
};
