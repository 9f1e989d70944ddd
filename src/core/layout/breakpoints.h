#pragma once

#include <QString>

namespace tolvik {

// Window widths, in logical points, that the main window's layouts test.
inline constexpr double kDesktopLayoutMinWidth = 768;   // phone layout below, desktop layout from here
inline constexpr double kWideSlotMinWidth = 1024; // "desktop" stored slot; header assistant button below
inline constexpr double kCaptionMinWidth = 640;   // header captions hide below

enum class MainLayoutForm { phone, desktop };

// 768 itself is desktop.
inline bool isDesktopWidth(double width) { return width >= kDesktopLayoutMinWidth; }
inline MainLayoutForm mainLayoutFor(double windowWidth)
{
    return isDesktopWidth(windowWidth) ? MainLayoutForm::desktop : MainLayoutForm::phone;
}
inline bool showsPanelCaption(double windowWidth) { return windowWidth >= kCaptionMinWidth; }

// The space other screens leave under their content for a floating composer:
// 136 at desktop widths, else the bottom inset plus 80.
inline int floatingComposerClearance(int windowWidth, int bottomInset = 0)
{
    return windowWidth >= kDesktopLayoutMinWidth ? 136 : bottomInset + 80;
}

// The stored-width slot of a window class: "desktop" from 1024, "mobile" below.
QString paneSlotFor(double windowWidth);

} // namespace tolvik
