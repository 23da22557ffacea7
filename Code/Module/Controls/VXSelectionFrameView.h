#pragma once

#include <QWidget>

// The rubber band of a collection view: a translucent black rectangle with a
// white outline. Lets mouse events through to the collection view.
class VXSelectionFrameView : public QWidget
{
    Q_OBJECT
public:
    explicit VXSelectionFrameView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
