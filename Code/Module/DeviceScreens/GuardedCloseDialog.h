#pragma once

#include <QDialog>

#include <functional>

// A dialog that asks its owner before the user closes it (close button or
// Escape): shouldClose answers whether the close goes on. A close by the
// owner (WindowController::endModal) is never asked about.
class GuardedCloseDialog : public QDialog
{
public:
    using QDialog::QDialog;
    void setShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }

    void reject() override
    {
        if (m_shouldClose && !m_shouldClose())
            return;
        QDialog::reject();
    }

private:
    std::function<bool()> m_shouldClose;
};
