#pragma once

class QScrollBar;

// The flat look of the scroll bars of long views (grids, the chat pane): a
// light groove and a grey thumb, both plain colours, no arrows.
//
// Why not the style's own bar: the raster engine hands every fill taller than
// about 96 lines that is not one opaque colour (the default style's gradient
// groove and its lines) to the global thread pool in pieces and waits for all
// of them. The bar is drawn again at every scroll step; on a busy machine the
// pool's threads start late and a step that costs 5 ms waited 50 to 200 ms.
// Plain opaque colours are filled directly by the painting thread.
class ScrollBarLook
{
public:
    static void makeFlat(QScrollBar *bar);
};
