#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>

// The flat text button of dialogs and screens: a rounded background, an
// optional border and a centred title, coloured per look. Looks: normal
// (enabled, pointer outside or button held down), highlight (enabled, pointer
// inside) and disabled. The colour setters only store; the new colour shows
// at the next repaint. From the keyboard it takes the focus by Tab (a mouse
// click leaves the focus where it is), shows the focus ring inside its
// border and clicks on Space, Return and Enter (in a dialog Return follows
// the dialog's default button rule).
class QKColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKColorButton(QWidget *parent = nullptr);
    explicit QKColorButton(const QString &title, QWidget *parent = nullptr);

    QFont titleFont() const { return m_titleFont; }
    // Also sets the button's own font.
    void setTitleFont(const QFont &font);

    bool hasBorder() const { return m_hasBorder; }
    void setHasBorder(bool hasBorder);

    QColor normalBorderColor() const { return m_normalBorderColor; }
    void setNormalBorderColor(const QColor &c) { m_normalBorderColor = c; }
    QColor unEnableBorderColor() const { return m_unEnableBorderColor; }
    void setUnEnableBorderColor(const QColor &c) { m_unEnableBorderColor = c; }
    QColor hightlightBorderColor() const { return m_hightlightBorderColor; }
    void setHightlightBorderColor(const QColor &c) { m_hightlightBorderColor = c; }
    QColor normalFillColor() const { return m_normalFillColor; }
    void setNormalFillColor(const QColor &c) { m_normalFillColor = c; }
    QColor unEnabledFillColor() const { return m_unEnabledFillColor; }
    void setUnEnabledFillColor(const QColor &c) { m_unEnabledFillColor = c; }
    QColor highlightFillColor() const { return m_highlightFillColor; }
    void setHighlightFillColor(const QColor &c) { m_highlightFillColor = c; }
    QColor normalTitleColor() const { return m_normalTitleColor; }
    void setNormalTitleColor(const QColor &c) { m_normalTitleColor = c; }
    QColor unEnabledTitleColor() const { return m_unEnabledTitleColor; }
    void setUnEnabledTitleColor(const QColor &c) { m_unEnabledTitleColor = c; }
    QColor highlightTitleColor() const { return m_highlightTitleColor; }
    void setHighlightTitleColor(const QColor &c) { m_highlightTitleColor = c; }

    // The look painted now.
    struct Look
    {
        QColor fill;
        QColor title;
        QColor border;
        double borderWidth = 0;
    };
    Look currentLook() const;
    bool isHovered() const { return m_hovered; }
    // Where the title is drawn: centred, rounded to whole pixels, may start
    // at a negative x when the title is wider than the button.
    QRect titleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setup();

    QFont m_titleFont;
    bool m_hasBorder = true;
    bool m_hovered = false;
    QColor m_normalBorderColor;
    QColor m_unEnableBorderColor;
    QColor m_hightlightBorderColor;
    QColor m_normalFillColor;
    QColor m_unEnabledFillColor;
    QColor m_highlightFillColor;
    QColor m_normalTitleColor;
    QColor m_unEnabledTitleColor;
    QColor m_highlightTitleColor;
};
