#pragma once

#include <QWidget>

// A plain layer of a grid collection view (origin top left); draws nothing and
// passes mouse events on to the grid unless a child takes them.
class GXFlippedView : public QWidget
{
    Q_OBJECT
public:
    explicit GXFlippedView(QWidget *parent = nullptr)
        : QWidget(parent)
    { }
};
