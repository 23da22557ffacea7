#pragma once

#include "GXFlippedView.h"

#include <QRectF>

// The band of a grid collection view: dragRect drawn with a one-point frame
// and a plain fill, both theme blue at half opacity. Lets mouse events
// through.
class GXDragRectView : public GXFlippedView
{
    Q_OBJECT
public:
    explicit GXDragRectView(QWidget *parent = nullptr);

    QRectF dragRect() const { return m_dragRect; }
    void setDragRect(const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_dragRect;
};
