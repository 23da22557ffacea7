#pragma once

#include <QAbstractButton>
#include <QPixmap>

// Image choice of a KPMCheckBox: from the state at each draw.
class KPMCheckBoxCell
{
public:
    // "" for a state other than -1, 0 and 1.
    static QString imageNameFor(int state, bool enabled);
};

// The plain check box of the data-type choice screen: its image follows its
// own state at every draw; a click moves on (off to on, on to off; with the
// mixed state allowed off to mixed, mixed to on) and sends clicked(). The
// box goes right of the title when the interface language is Arabic. Space
// clicks it from the keyboard; with the focus a ring goes round box and title.
class KPMCheckBox : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KPMCheckBox(QWidget *parent = nullptr);

    int state() const { return m_state; }
    void setState(int state);
    bool allowsMixedState() const { return m_allowsMixed; }
    void setAllowsMixedState(bool allows) { m_allowsMixed = allows; }
    bool imageOnRight() const { return m_imageOnRight; }

    QSize sizeHint() const override;
    QRect boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    // The title part: plain text by default.
    virtual void drawTitle(QPainter *painter, const QRect &rect);
    virtual int titleWidth() const;

private:
    int m_state = 0;
    bool m_allowsMixed = false;
    bool m_imageOnRight = false;
};
