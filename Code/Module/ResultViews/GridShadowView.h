#pragma once

#include "Controls/KUIView.h"

// The frame of a grid cell: a KUIView whose border glows in the theme blue
// while masksToBounds is off (a checked or hovered cell) and is clipped to
// the plain border while it is on. The frame is drawn inside a margin of
// margin() on each side, where the glow goes.
class GridShadowView : public KUIView
{
    Q_OBJECT
public:
    explicit GridShadowView(QWidget *parent = nullptr);

    static constexpr int margin() { return 4; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_masksToBounds = true;
};
