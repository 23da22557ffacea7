#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The rounded, shadowed background of a home tile. A colour change fades
// over 0.2 s. With the keyboard focus it draws the focus ring.
class ModuleItemBgView : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleItemBgView(QWidget *parent = nullptr);

    void setBgColor(const QColor &color);
    // The colour last set.
    QColor backGroudColor() const { return m_backGroudColor; }
    void setBackGroudColor(const QColor &color) { m_backGroudColor = color; }
    // The colour drawn now (differs from backGroudColor while fading).
    QColor drawnColor() const { return m_drawnColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backGroudColor = Qt::white;
    QColor m_drawnColor = Qt::white;
    QPointer<QVariantAnimation> m_animation;
};
