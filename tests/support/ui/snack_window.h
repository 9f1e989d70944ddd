#pragma once

#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QWidget>

#include <memory>

namespace tolvik::test {

// A shown window with an overlay host and a snack-bar host, as the main window has.
struct SnackWindow
{
    explicit SnackWindow(int width = 900, int height = 600)
    {
        window.resize(width, height);
        overlays = new OverlayHost(&window);
        snacks = std::make_unique<SnackBarHost>(overlays);
        window.show();
    }

    QWidget window;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<SnackBarHost> snacks;
};

} // namespace tolvik::test
