#pragma once

#include <QColor>
#include <QPushButton>

// A flat button with a fill, border and title colour per state: normal,
// hover, pressed, disabled (an invalid colour falls back to the normal one).
// Rounded by cornerRadius(); the border is drawn when borderWidth() > 0.
// From the keyboard it takes the focus by Tab, shows the focus ring and
// clicks on Space, Return and Enter (in a dialog Return follows the
// dialog's default button rule).
class VXTButton : public QPushButton
{
    Q_OBJECT
public:
    enum class State { Normal, Hover, Pressed, Disabled };

    explicit VXTButton(QWidget *parent = nullptr);
    explicit VXTButton(const QString &title, QWidget *parent = nullptr);

    void setFillColors(
        const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled);
    void setBorderColors(
        const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled);
    void setTitleColors(
        const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled);
    QColor fillColor(State state) const { return pick(m_fill, state); }
    QColor borderColor(State state) const { return pick(m_border, state); }
    QColor titleColor(State state) const { return pick(m_title, state); }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QFont titleFont() const { return font(); }
    void setTitleFont(const QFont &font);

    // The state drawn now.
    State currentState() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Draws the content over the background; the default draws the title centred.
    virtual void drawContent(QPainter *painter, State state);
    static QColor pick(const QColor (&colors)[4], State state);

private:
    QColor m_fill[4];
    QColor m_border[4];
    QColor m_title[4];
    double m_cornerRadius = 4;
    double m_borderWidth = 0;
    bool m_hovered = false;
};
