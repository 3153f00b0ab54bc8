/*
 * Works out where a small window opens next to the panel. moveBeside reads the live geometry: the
 * panel's frame, its decoration margins and the union of the other visible windows. It passes
 * these to place, which works only on rectangles, so it can be tested without widgets. place tries
 * four fixed candidates in order, then falls back to a corner of the screen.
 */
#include "panel/SideWindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

void SideWindowPlacement::moveBeside(const QWidget& panel, QWidget& window,
                                     std::initializer_list<const QWidget*> others) {
    const QScreen* screen = panel.screen();
    // A hidden panel has no meaningful frame geometry to place against.
    if (!screen || !panel.isVisible()) return;
    const QRect outer = panel.frameGeometry(), inner = panel.geometry();
    // The panel's decoration thickness. The window's frame size is estimated by growing its client
    // size by these margins.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // adjustSize makes size() reflect the window's layout before it has been shown.
    window.adjustSize();
    QRect occupied;
    for (const QWidget* other : others)
        if (other && other->isVisible()) occupied = occupied.united(other->frameGeometry());
    window.move(place(outer, window.size().grownBy(frame), screen->availableGeometry(), occupied));
}

QPoint SideWindowPlacement::place(const QRect& panel, const QSize& window, const QRect& screen,
                                  const QRect& occupied) {
    const auto fits = [&](const QPoint& at) {
        const QRect frame(at, window);
        return screen.contains(frame) && !frame.intersects(panel) &&
               !(occupied.isValid() && frame.intersects(occupied));
    };
    // QRect::right() is left + width - 1, so the + 1 gives the first free column.
    const int right = panel.right() + 1 + gap;
    const int left = panel.left() - gap - window.width();
    std::vector<int> tops = {panel.top()};
    if (occupied.isValid()) tops.push_back(occupied.bottom() + 1 + gap);
    // The order tried is: right at the panel's top, right below the occupied area, left at the
    // panel's top, left below the occupied area.
    for (const int x : {right, left})
        for (const int y : tops)
            if (fits({x, y})) return {x, y};
    // Nowhere beside it: keep the window on the screen, on the side where the panel leaves more room.
    const int roomRight = screen.right() - panel.right(), roomLeft = panel.left() - screen.left();
    // For a screen spanning 0..1919 and a panel spanning 100..899, roomRight 1020 beats roomLeft
    // 100, so the window goes flush against the right edge, at the bottom.
    const int x = roomRight >= roomLeft ? screen.right() + 1 - window.width() : screen.left();
    const int y = screen.bottom() + 1 - window.height();
    // When the window is larger than the screen, its top-left corner is still kept on the screen.
    return {std::max(screen.left(), x), std::max(screen.top(), y)};
}
