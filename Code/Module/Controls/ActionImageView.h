#pragma once

#include "QKImageView.h"

// An image view that sends its action on mouse down.
class ActionImageView : public QKImageView
{
    Q_OBJECT
public:
    explicit ActionImageView(QWidget *parent = nullptr)
        : QKImageView(parent)
    {
        setMouseDownCanMoveWindow(false);
    }

Q_SIGNALS:
    void action(ActionImageView *sender);

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QKImageView::mousePressEvent(event);
        Q_EMIT action(this);
    }
};
