#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <memory>

namespace tolvik {

// The window seam of a call page's full screen: asks the window to enter or leave the system's
// full screen and tells when the window entered (true) or left (false) it by itself.
class CallFullscreenPlatform
{
public:
    virtual ~CallFullscreenPlatform() = default;
    // Whether the window was asked to enter full screen (false: no window, or it refused).
    [[nodiscard]] virtual QCoro::Task<bool> enter() = 0;
    [[nodiscard]] virtual QCoro::Task<void> leave() = 0;
    virtual void setSystemChanged(std::function<void(bool entered)> callback) = 0;
    virtual void dispose() = 0;
};

// The full screen of one call page: `active` is what every view reads (the stage fills the page),
// `systemFullScreen` whether the window is in the system's full screen because of it. Kept in step
// with the window: the window leaving its full screen by its own controls ends the stage's too,
// and a window answer that comes after the page already left is undone. changed() tells a change
// of either flag.
class CallFullscreenController final : public QObject
{
    Q_OBJECT

public:
    explicit CallFullscreenController(std::unique_ptr<CallFullscreenPlatform> platform, QObject* parent = nullptr);
    ~CallFullscreenController() override;
    CallFullscreenController(const CallFullscreenController&) = delete;
    CallFullscreenController& operator=(const CallFullscreenController&) = delete;

    bool active() const { return _active; }
    bool systemFullScreen() const { return _systemFullScreen; }

    [[nodiscard]] QCoro::Task<void> enter();
    [[nodiscard]] QCoro::Task<void> exit();
    [[nodiscard]] QCoro::Task<void> toggle();
    // Takes the window out of full screen (not awaited) and lets the platform go; idempotent.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void onSystemChange(bool entered);
    void set(bool active, bool systemFullScreen);

    std::unique_ptr<CallFullscreenPlatform> _platform;
    bool _active = false;
    bool _systemFullScreen = false;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik
