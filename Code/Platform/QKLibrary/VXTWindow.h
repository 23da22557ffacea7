#pragma once

#include <QColor>
#include <QDialog>

class QToolButton;

// A frameless window with a rounded background and its own title-bar
// buttons (close, minimise, zoom), each of which can be switched off, placed
// at the title offsets from the top-left corner. Dragging the background
// moves the window. Escape and the close button close it.
class VXTWindow : public QDialog
{
    Q_OBJECT
public:
    explicit VXTWindow(QWidget *parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    void setCloseButtonEnabled(bool enabled);
    void setMiniaturizeButtonEnabled(bool enabled);
    void setZoomButtonEnabled(bool enabled);
    // Offsets of the button group from the top and the left edge.
    void setTitleOffsets(int top, int left);

    QToolButton *closeButton() const { return m_buttons[0]; }
    QToolButton *miniaturizeButton() const { return m_buttons[1]; }
    QToolButton *zoomButton() const { return m_buttons[2]; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void placeButtons();

    QToolButton *m_buttons[3] = {};
    double m_cornerRadius = 8;
    QColor m_backgroundColor {Qt::white};
    int m_titleTop = 8;
    int m_titleLeft = 12;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
