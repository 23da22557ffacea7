#pragma once

#include <QLineEdit>

#include <functional>

// A text field that reports every key release (after its own editing) to a
// block, with the key. Nothing typed is logged.
class QKKeyEventTextField : public QLineEdit
{
    Q_OBJECT
public:
    using KeyUpAction = std::function<void(QKKeyEventTextField *field, int key)>;

    explicit QKKeyEventTextField(QWidget *parent = nullptr);
    void setKeyUpAction(KeyUpAction action) { m_keyUpAction = std::move(action); }

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    KeyUpAction m_keyUpAction;
};
