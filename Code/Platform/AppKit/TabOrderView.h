#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// A screen whose Tab order follows what the user sees: the regions in the
// order given (for example the top strip, the left list, the right pane and
// the bottom buttons), and inside a region the controls row by row, each row
// in reading order; a control that holds controls of its own comes after
// them (the Select All box in a list's header, then the list). Controls that come and go (the views of the
// right pane) need no tab order of their own. Tab and Shift+Tab wrap round inside the screen. Only visible,
// enabled controls that take the focus by Tab count.
class TabOrderView : public QWidget
{
    Q_OBJECT
public:
    explicit TabOrderView(QWidget *parent = nullptr);

    void setRegions(const QList<QWidget *> &regions);
    // The controls Tab visits now, in order.
    QList<QWidget *> tabChain() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QList<QPointer<QWidget>> m_regions;
};
