#pragma once

#include <QColor>
#include <QWidget>

// A plain coloured view: background, corner radius, optional border and an
// optional shadow line (colour and offset; blur 0) along one edge.
class VXTView : public QWidget
{
    Q_OBJECT
public:
    explicit VXTView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    void setBorder(const QColor &color, double width);
    // offset (0, -1): a one-point line under the view, drawn inside its
    // bottom edge; (0, 1) along the top.
    void setShadow(const QColor &color, const QPoint &offset);
    QColor shadowColor() const { return m_shadowColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor {Qt::white};
    double m_cornerRadius = 0;
    QColor m_borderColor;
    double m_borderWidth = 0;
    QColor m_shadowColor;
    QPoint m_shadowOffset;
};
