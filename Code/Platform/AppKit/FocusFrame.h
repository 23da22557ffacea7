#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// A focus ring laid over a view whose children cover its own painting (a
// list, a grid, a box made of labels): while the target has the keyboard
// focus the frame shows the ring over the host, above the host's children.
// For a scroll area the ring goes round its viewport. The frame belongs to
// the host, takes no mouse events and no focus, and stays above children
// the host gains while it shows.
class FocusFrame : public QWidget
{
    Q_OBJECT
public:
    // host: where the ring is drawn (the target when null).
    static FocusFrame *attach(QWidget *target, QWidget *host = nullptr, double radius = 0);
    // The frame attached to a host, if any.
    static FocusFrame *frameOf(const QWidget *host);

    QWidget *target() const { return m_target; }
    double radius() const { return m_radius; }
    // The ring goes round this rectangle of the host instead of all of it
    // (an empty one: no ring), such as the current item of a grid.
    void setRectProvider(std::function<QRect()> provider);
    // Places the frame anew and shows it while the target has the focus;
    // for owners whose rectangle moved.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FocusFrame(QWidget *target, QWidget *host, double radius);

    QPointer<QWidget> m_target;
    double m_radius = 0;
    std::function<QRect()> m_rectProvider;
};
