#pragma once

#include <QImage>
#include <QWidget>

// The image view of a frame-based bubble: its picture, or its fill colour,
// drawn over the whole view (axes scaled independently) with its border, or
// the picture centred and scaled proportionally.
class RWMessageBubbleView : public QWidget
{
    Q_OBJECT
public:
    explicit RWMessageBubbleView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    void setProportional(bool proportional);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QColor m_background = Qt::transparent;
    qreal m_cornerRadius = 0;
    bool m_proportional = false;
};
