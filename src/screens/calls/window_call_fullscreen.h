#pragma once

#include "providers/calls/call_page/call_fullscreen_controller.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace tolvik {

// The call page's full screen over the window that holds `anchor`: showFullScreen and showNormal,
// and the window's own changes of state (its title bar, the window manager's keys) told back.
// Without a window (the page not shown yet) entering answers false.
class WindowCallFullscreen final : public CallFullscreenPlatform
{
public:
    explicit WindowCallFullscreen(QWidget* anchor);
    ~WindowCallFullscreen() override;

    [[nodiscard]] QCoro::Task<bool> enter() override;
    [[nodiscard]] QCoro::Task<void> leave() override;
    void setSystemChanged(std::function<void(bool entered)> callback) override;
    void dispose() override;

    bool listening() const { return static_cast<bool>(_listener); }

private:
    QWindow* window() const;
    void listen(QWindow* window);

    QPointer<QWidget> _anchor;
    std::function<void(bool)> _callback;
    QMetaObject::Connection _listener;
    bool _fullScreen = false;
};

} // namespace tolvik
