// Where the small windows open: beside the panel where the screen allows, never over it.

#include <gtest/gtest.h>

#include "panel/SideWindowPlacement.h"

namespace {

const QRect screen(0, 0, 1280, 800);

}  // namespace

TEST(SideWindowPlacementTest, OpensBesideThePanelAndBelowAWindowAlreadyThere) {
    struct Case {
        const char* name;
        QRect panel;
        QSize window;
        QRect occupied;
        QPoint expected;
    };
    const int g = SideWindowPlacement::gap;
    const Case cases[] = {
        // Room on the right: level with the panel's top.
        {"right", {40, 30, 680, 420}, {500, 300}, {}, {40 + 680 + g, 30}},
        // The first window takes the right; the second goes below it.
        {"below the first",
         {40, 30, 680, 420},
         {500, 300},
         {728, 30, 500, 300},
         {40 + 680 + g, 30 + 300 + g}},
        // No room on the right: the left.
        {"left", {700, 30, 560, 420}, {500, 300}, {}, {700 - g - 500, 30}},
    };
    for (const Case& c : cases) {
        const QPoint at = SideWindowPlacement::place(c.panel, c.window, screen, c.occupied);
        EXPECT_EQ(at, c.expected) << c.name;
        const QRect frame(at, c.window);
        EXPECT_TRUE(screen.contains(frame)) << c.name;
        EXPECT_FALSE(frame.intersects(c.panel)) << c.name;
    }
}

// A window too large for either side stays wholly on the screen, in the corner on the side
// where the panel leaves more room.
TEST(SideWindowPlacementTest, AWindowThatFitsNowhereBesideStaysOnTheScreen) {
    const QRect panel(100, 50, 700, 450);
    const QSize window(700, 640);
    const QPoint at = SideWindowPlacement::place(panel, window, screen);
    EXPECT_TRUE(screen.contains(QRect(at, window)));
    EXPECT_EQ(at, QPoint(1280 - 700, 800 - 640));
}
