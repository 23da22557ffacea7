#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QKKeyEventTextField;

// The six-box entry of a six-digit code. After every key release the focus
// moves to the first empty box (Backspace: the sending box is emptied and the
// box before it takes the focus), and the check block hears whether all six
// boxes hold text. The boxes limit nothing: a pasted code stays in the box it
// was pasted into.
class QKUIInputView : public QWidget
{
    Q_OBJECT
public:
    explicit QKUIInputView(QWidget *parent = nullptr);

    QKKeyEventTextField *first() const { return m_fields.at(0); }
    QKKeyEventTextField *second() const { return m_fields.at(1); }
    QKKeyEventTextField *third() const { return m_fields.at(2); }
    QKKeyEventTextField *fourth() const { return m_fields.at(3); }
    QKKeyEventTextField *five() const { return m_fields.at(4); }
    QKKeyEventTextField *six() const { return m_fields.at(5); }
    QList<QKKeyEventTextField *> textFieldArr() const { return m_fields; }

    void keyUpActionWithObject(QKKeyEventTextField *field, int key);
    // Stores the block and calls it once with false.
    void EditChanged(std::function<void(bool)> block);
    QString getInputString() const;
    // Focus to the first box; the boxes chained for Tab, first to sixth.
    void showView();
    void clearInputValue();
    void enableInputField(bool enable);

private:
    QList<QKKeyEventTextField *> m_fields;
    std::function<void(bool)> m_checkBlock;
};
