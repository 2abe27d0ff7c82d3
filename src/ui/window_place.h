// SPDX-License-Identifier: MIT
#pragma once

// Where a remembered window may open. A stored place is only a wish: the
// screens may have changed since, and a stored size larger than any screen
// asks the window system for a surface it cannot give (a 32767-pixel square
// fails to make a framebuffer; 12000 pixels square costs gigabytes).

#include <QList>
#include <QMargins>
#include <QRect>

#include <optional>

namespace tavrel {

// The stored geometry fitted to the available screen areas: on the screen it
// overlaps most (the nearest one when it overlaps none), no larger than that
// screen, and moved by the least needed to lie wholly on it. Absent when the
// stored size is empty or negative, or there is no screen to place it on.
std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& screens);

// The screens' areas a window may take now (without their panels), for the
// functions here.
QList<QRect> availableScreenAreas();

// The window's inside placed so that the frame around it (`frame`, the window
// system's title bar and borders) lies on the screens as fitToScreens places a
// stored place. A place is fitted by the window's inside before the window
// exists; its frame is known only once it is shown. Absent as fitToScreens is,
// and when the frame leaves no inside.
std::optional<QRect> fitFramedToScreens(const QRect& inside, const QMargins& frame, const QList<QRect>& screens);

}  // namespace tavrel
