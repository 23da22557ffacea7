#pragma once

#include "AttributedString.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>

#include <optional>

class QTimer;

// The icon and flat push button of the screens. In four-state mode (after
// one of the three four-state setters) it draws its face from the image, or
// else the fill, of its state (normal, hover "up", pressed "down",
// disabled) and recolours its title, and sends its action (clicked()) 0.2 s
// after the release, at most once per 0.2 s; a release is not tested for
// lying inside the button. Outside four-state mode it clicks like a plain
// push button. From the keyboard it takes the focus by Tab (a mouse click
// leaves the focus where it is), shows the focus ring and clicks at once on
// Space, Return and Enter (in a dialog Return follows the dialog's default
// button rule).
class VXButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VXButton(QWidget *parent = nullptr);
    explicit VXButton(const QString &title, QWidget *parent = nullptr);

    void setButtonStateImageWithNormal(
        const QPixmap &normal, const QPixmap &up, const QPixmap &down, const QPixmap &disable);
    void setButtonStateColorWithNormal(
        const QColor &normal, const QColor &up, const QColor &down, const QColor &disable);
    void setTitleColorWithNormal(
        const QColor &normal, const QColor &up, const QColor &down, const QColor &disable);
    // Leaves four-state mode; a null image only does that.
    void setButtonImage(const QPixmap &image);
    // From now on the title is exactly this text (title colours no longer apply).
    void setButtonTitle(const AttributedString &title);
    // Styles the button's own title once: font (system font when the name is
    // empty), colour, alignment and underline, over range (length 0: all).
    void setButtonTitle(const QString &text, const QString &fontName, qint64 fontSize,
        const QColor &fontColor, Qt::Alignment align, bool underline, TextRange attributeRange);

    bool stretchable() const { return m_stretchable; }
    void setStretchable(bool stretchable);
    bool multipleClicks() const { return m_multipleClicks; }
    void setMultipleClicks(bool multiple) { m_multipleClicks = multiple; }
    bool isSet4States() const { return m_isSet4States; }
    // The deferred send of a four-state click.
    void sendAction();
    // Delay of the deferred send (default 200 ms), for tests.
    void setSendDelay(int msecs);

    // What is drawn now (after picking for the current state).
    QPixmap currentImage() const;
    QColor currentColor() const;
    QColor currentTitleColor() const;
    AttributedString title() const;
    // Cap width of the stretchable three-part image of an image w wide.
    static int stretchCapWidth(double imageWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setup();
    void pickLook();
    void drawTitle(QPainter *painter, const AttributedString &shown);

    QPixmap m_image;
    QColor m_color;
    std::optional<AttributedString> m_attributedTitle;
    AttributedString m_styledTitle;
    QColor m_titleColor;
    QPixmap m_normalImage, m_downImage, m_upImage, m_disableImage;
    QColor m_normalColor, m_downColor, m_upColor, m_disableColor;
    QColor m_normalTitleColor, m_downTitleColor, m_upTitleColor, m_disableTitleColor;
    bool m_mouseEnterOrExit = false;
    bool m_mouseUpOrDown = false;
    bool m_isSet4States = false;
    bool m_enableClick = true;
    bool m_stretchable = false;
    bool m_multipleClicks = true;
    bool m_lastPressMultiple = false;
    QTimer *m_sendTimer = nullptr;
};
