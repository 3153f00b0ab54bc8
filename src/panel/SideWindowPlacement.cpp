#include "panel/SideWindowPlacement.h"

#include <algorithm>
#include <vector>

QPoint SideWindowPlacement::place(const QRect& panel, const QSize& window, const QRect& screen,
                                  const QRect& occupied) {
    const auto fits = [&](const QPoint& at) {
        const QRect frame(at, window);
        return screen.contains(frame) && !frame.intersects(panel) &&
               !(occupied.isValid() && frame.intersects(occupied));
    };
    const int right = panel.right() + 1 + gap;
    const int left = panel.left() - gap - window.width();
    std::vector<int> tops = {panel.top()};
    if (occupied.isValid()) tops.push_back(occupied.bottom() + 1 + gap);
    for (const int x : {right, left})
        for (const int y : tops)
            if (fits({x, y})) return {x, y};
    // Nowhere beside it: keep the window on the screen, on the side where the panel leaves more room.
    const int roomRight = screen.right() - panel.right(), roomLeft = panel.left() - screen.left();
    const int x = roomRight >= roomLeft ? screen.right() + 1 - window.width() : screen.left();
    const int y = screen.bottom() + 1 - window.height();
    return {std::max(screen.left(), x), std::max(screen.top(), y)};
}
