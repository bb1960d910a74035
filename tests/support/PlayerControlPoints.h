#pragma once
// Where the real player's controls stand in its X window, from the window's
// own layout code run in the test (offscreen, on a full HD screen): the bottom
// row hangs from fixed offsets and the fonts' dialog units, the list, its rows
// and the transport buttons from the window manager's frame width (0 without
// one). Needs the test's application object and GDI+ (MainWindowTest).
#include <QPoint>
#include <QRect>

struct PlayerControlPoints {
    QPoint play, pause, stop, previous, next;
    QPoint login, password, remember, volume;
    QPoint background; // bare window background, under the logo: the window menu opens there
};

PlayerControlPoints ControlPointsOnTheDisplay(int frameWidth);
