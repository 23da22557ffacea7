#pragma once

#include "VXTButton.h"

#include <QMargins>
#include <QPixmap>

// A VXTButton with an icon per state beside its title. Style 0: icon above
// the title; style 1: icon left of the title. The button grows (and shrinks)
// to its content plus the insets when the title, font, icon size, gap or
// insets change; its left edge stays.
class VXTButtonEx : public VXTButton
{
    Q_OBJECT
public:
    explicit VXTButtonEx(QWidget *parent = nullptr);

    void setImages(
        const QPixmap &normal, const QPixmap &hover, const QPixmap &pressed, const QPixmap &disabled);
    QPixmap image(State state) const;
    int buttonStyle() const { return m_style; }
    void setButtonStyle(int style);
    QMargins insets() const { return m_insets; }
    void setInsets(const QMargins &insets);
    int space() const { return m_space; }
    void setSpace(int space);
    QSize imageSize() const { return m_imageSize; }
    void setImageSize(const QSize &size);
    bool underline() const { return m_underline; }
    void setUnderline(bool underline);
    Qt::Alignment titleAlignment() const { return m_alignment; }
    void setTitleAlignment(Qt::Alignment alignment);
    void setTitle(const QString &title);

    QSize sizeHint() const override;
    // Where the icon and the title are drawn.
    QRect imageRect() const;
    QRect titleRect() const;

protected:
    void drawContent(QPainter *painter, State state) override;

private:
    void fitToContent();

    QPixmap m_images[4];
    int m_style = 1;
    QMargins m_insets {0, 0, 0, 0};
    int m_space = 3;
    QSize m_imageSize {18, 18};
    bool m_underline = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
