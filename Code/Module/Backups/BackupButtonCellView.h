/*
 * Lays out two buttons side by side in a table cell and exposes them through accessors; the cell
 * itself sets no text and connects no clicks.
 */
#pragma once

#include "Controls/VXButton.h"

#include "QKLibrary/VXTableCellView.h"

#include <QHBoxLayout>
#include <QPointer>

// The View and delete buttons of a row of a chat-app backup list.
class BackupButtonCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit BackupButtonCellView(QWidget *parent = nullptr)
        : VXTableCellView(parent)
        , m_actionButton(new VXButton(this))
        , m_deleteButton(new VXButton(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->addWidget(m_actionButton);
        layout->addWidget(m_deleteButton);
    }

    VXButton *actionButton() const { return m_actionButton; }
    VXButton *deleteButton() const { return m_deleteButton; }

protected:
    // Empty because the QHBoxLayout made in the constructor already places both buttons whenever
    // the cell is resized.
    void layoutSubviews() override { }

private:
    QPointer<VXButton> m_actionButton;
    QPointer<VXButton> m_deleteButton;
};
