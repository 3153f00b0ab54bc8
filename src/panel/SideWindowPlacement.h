#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <initializer_list>

class QWidget;

// Where a small window (Analysis, Voice, Speak) opens: beside the panel, not over it. The first place
// that holds the whole window on the screen wins: to the right of the panel, top edges level
// (below the windows already placed there); then to its left; else the screen's corner farthest
// from the panel, so that as much of the panel as possible stays in view.
struct SideWindowPlacement {
    // `panel` and `occupied` are frame geometries; `window` the small window's frame size;
    // `screen` the screen's available area. Returns the top-left corner of the window's frame.
    static QPoint place(const QRect& panel, const QSize& window, const QRect& screen,
                        const QRect& occupied = {});
    // Moves `window` to its place beside the shown `panel`, clear of those `others` that are shown
    // (the small window's frame is not known before it is shown: the panel's stands in).
    static void moveBeside(const QWidget& panel, QWidget& window,
                           std::initializer_list<const QWidget*> others);
    static constexpr int gap = 8;  // pixels between the windows
};
