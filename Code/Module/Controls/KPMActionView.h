#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMouseEvent;

// A view that reports pointer entry and exit, toggles `selected` on every
// press and runs a block on release after a press on it (wherever the release
// happens). `sendAction` is for subclasses: it emits `action`.
class KPMActionView : public QWidget
{
    Q_OBJECT
public:
    using SelectedBlock = std::function<void(QMouseEvent *event, bool selected, KPMActionView *view)>;
    using ActionBlock = std::function<void(QMouseEvent *event, KPMActionView *view)>;
    using EnteredBlock = std::function<void(QEvent *event, bool entered, KPMActionView *view)>;

    explicit KPMActionView(QWidget *parent = nullptr);

    bool mouseDown() const { return m_mouseDown; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    void setSelectedBlock(SelectedBlock block) { m_selectedBlock = std::move(block); }
    void setActionBlock(ActionBlock block) { m_actionBlock = std::move(block); }
    // Told yes on entry, no on exit and (with no event) after the view moves
    // to another window or parent.
    void setMouseEnteredOrExitedBlock(EnteredBlock block) { m_enteredBlock = std::move(block); }

    void sendAction();

Q_SIGNALS:
    void action(KPMActionView *sender);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_mouseDown = false;
    bool m_selected = false;
    SelectedBlock m_selectedBlock;
    ActionBlock m_actionBlock;
    EnteredBlock m_enteredBlock;
};
