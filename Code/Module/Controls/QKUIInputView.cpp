/*
 * Builds six one-line fields whose key releases all end in keyUpActionWithObject(), which first
 * moves the focus and then reports whether the code is complete. The fields themselves hold the
 * input, and getInputString() joins them in order.
 */
#include "QKUIInputView.h"

#include "QKKeyEventTextField.h"

#include <QHBoxLayout>
#include <QPointer>

QKUIInputView::QKUIInputView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QFont f = font();
    f.setPixelSize(20);
    // The block holds a guarded pointer, so a release that comes after the view is gone does
    // nothing.
    QPointer<QKUIInputView> self(this);
    for (int i = 0; i < 6; ++i) {
        auto *field = new QKKeyEventTextField(this);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(f);
        field->setFixedSize(40, 44);
        field->setObjectName(QStringLiteral("codeBox%1").arg(i + 1));
        field->setKeyUpAction([self](QKKeyEventTextField *sender, int key) {
            if (self)
                self->keyUpActionWithObject(sender, key);
        });
        layout->addWidget(field);
        m_fields.append(field);
    }
}

void QKUIInputView::keyUpActionWithObject(QKKeyEventTextField *field, int key)
{
    if (key == Qt::Key_Backspace) {
        for (int k = int(m_fields.size()) - 1; k >= 0; --k) {
            if (m_fields.at(k) == field) {
                // Backspace in the third box (k = 2) empties it and goes to the second; in the
                // first box the focus stays there.
                m_fields.at(std::max(0, k - 1))->setFocus(Qt::OtherFocusReason);
                field->clear();
                break;
            }
        }
    } else {
        // This runs for keys that type nothing too: releasing Tab in the fifth box while the third
        // is empty moves the focus to the third. With all boxes full the focus stays.
        for (QKKeyEventTextField *box : std::as_const(m_fields)) {
            if (box->text().isEmpty()) {
                box->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    if (m_checkBlock) {
        // Tested after the Backspace branch, so a box just emptied counts as empty.
        const bool full = std::all_of(m_fields.cbegin(), m_fields.cend(),
            [](QKKeyEventTextField *box) { return !box->text().isEmpty(); });
        m_checkBlock(full);
    }
}

void QKUIInputView::EditChanged(std::function<void(bool)> block)
{
    m_checkBlock = std::move(block);
    // An empty function switches reporting off, and calling it would throw.
    if (m_checkBlock)
        m_checkBlock(false);
}

QString QKUIInputView::getInputString() const
{
    QString code;
    // Empty boxes leave no gap: "1", "" and "3" give "13".
    for (QKKeyEventTextField *box : m_fields)
        code += box->text();
    return code;
}

void QKUIInputView::showView()
{
    m_fields.first()->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i + 1 < m_fields.size(); ++i)
        QWidget::setTabOrder(m_fields.at(i), m_fields.at(i + 1));
}

void QKUIInputView::clearInputValue()
{
    // Clearing in code sends no key release, so the check block is not called here.
    for (QKKeyEventTextField *box : std::as_const(m_fields))
        box->clear();
    // Enabled before the focus is given: a disabled box cannot take it.
    enableInputField(true);
    m_fields.first()->setFocus(Qt::OtherFocusReason);
}

void QKUIInputView::enableInputField(bool enable)
{
    for (QKKeyEventTextField *box : std::as_const(m_fields))
        box->setEnabled(enable);
}
