#pragma once

#include "widgets/layout/window_manager.h"

namespace tolvik::test {

// A scriptable window manager: records drags and state changes, and lets a
// test enter or leave full screen.
// No Q_OBJECT: it adds no signals of its own.
class FakeWindowManager final : public WindowManager
{
public:
    explicit FakeWindowManager(QObject* parent = nullptr) : WindowManager(parent) {}

    bool isFullScreen() const override { return fullScreen; }
    bool isMaximized() const override { return maximized; }
    void maximize() override { setMaximized(true); }
    void restore() override { setMaximized(false); }
    void startDrag() override { ++drags; }

    void setFullScreen(bool value)
    {
        fullScreen = value;
        Q_EMIT fullScreenChanged(value);
    }
    void setMaximized(bool value)
    {
        maximized = value;
        Q_EMIT maximizedChanged(value);
    }

    bool fullScreen = false;
    bool maximized = false;
    int drags = 0;
};

} // namespace tolvik::test
