#pragma once

#include <QAbstractButton>

// Draw position of a QKCheckBoxBtn: offsetX, when not 0, replaces the x of
// the frame (it does not shift it).
class QKCheckBoxBtnCell
{
public:
    double offsetX = 0;
    QRectF drawFrame(const QRectF &frame) const
    {
        return offsetX != 0 ? QRectF(offsetX, frame.y(), frame.width(), frame.height()) : frame;
    }
};

// The check box of list rows and headers. A click moves its own state (off
// to on, or with the mixed state allowed: on to off, off to mixed, mixed to
// on) and sends clicked(); the image shown follows the state last given to
// setState() (stateValue()), so the owner answers a click with setState().
// States: 0 off, 1 on, -1 mixed. Space toggles it like a click; with the
// focus a ring shows on the box's edge.
class QKCheckBoxBtn : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QKCheckBoxBtn(QWidget *parent = nullptr);

    int state() const { return m_state; }
    void setState(qint64 state);
    qint64 stateValue() const { return m_stateValue; }
    bool allowsMixedState() const { return m_allowsMixed; }
    void setAllowsMixedState(bool allows) { m_allowsMixed = allows; }
    bool isHover() const { return m_isHover; }
    void setIsHover(bool hover);
    void setEnabled(bool enabled);

    QKCheckBoxBtnCell &cell() { return m_cell; }
    // The image name shown now.
    QString stateImageName() const;
    static QString imageNameFor(qint64 stateValue, bool hover, bool enabled);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    void changeEvent(QEvent *event) override;

private:
    int m_state = 0;
    qint64 m_stateValue = 0;
    bool m_allowsMixed = false;
    bool m_isHover = false;
    QKCheckBoxBtnCell m_cell;
};
