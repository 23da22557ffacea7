#pragma once

#include "IOSBaseItem.h"
#include "RightMessageViewDelegate.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QPointer>

#include "IOSBaseModel.h"

// The chat pane of the item list: one conversation as message bubbles.
// Placeholder until the pane is built: shows nothing.
class RightMessageViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightMessageViewController(QObject *parent = nullptr);

    template<typename T>
    void setDelete(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    // The conversation (an IOSBaseSessionItem).
    void setItems(const IOSBaseItemPtr &conversation) { m_items = conversation; }
    void reloadData() {}
    void scrollToBottom() {}
    void updateSelectionState(qint64) {}

private:
    WeakDelegate<RightMessageViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    IOSBaseItemPtr m_items;
};
