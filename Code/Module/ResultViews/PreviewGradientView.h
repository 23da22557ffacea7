#pragma once

#include <QWidget>

// The strip under a grid cell's file name: transparent at the top edge,
// opaque black at the bottom edge.
class PreviewGradientView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewGradientView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
