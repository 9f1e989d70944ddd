#pragma once

#include "app_bootstrap/window/sub_windows.h"
#include "core/theme/brightness.h"
#include "core/theme/focus_mode.h"
#include "models/time_tracking/tracker_view.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class Preferences;
class SnackBarHost;
class TrackerScreen;

// "tracker_window.bounds": left, top, width, height joined by commas, each number in its
// shortest round-trip form with a decimal point ("420.0").
std::optional<QRectF> trackerSavedBounds(const Preferences& preferences);
QString trackerBoundsText(const QRectF& bounds);

// The look of the tracker window (and the pill) from the main window's theme: its focus mode
// ("work" for an unknown one), its pack where one is registered, its brightness or the system's.
// It rebuilds only when a theme different by value arrives.
class TrackerThemedApp final : public QWidget
{
    Q_OBJECT

public:
    TrackerThemedApp(QWidget* home, const QString& title, QWidget* parent = nullptr);

    void setTheme(const TrackerTheme& theme);
    const TrackerTheme& theme() const { return _theme; }
    FocusMode focusMode() const;
    // The brightness shown: the theme's, else the system's.
    Brightness brightness() const;
    int looksBuilt() const { return _looks; }

private:
    void rebuild();

    TrackerTheme _theme;
    int _looks = 0;
};

// The small application of the tracker window: sets the window up (size, minimum size, title,
// remembered bounds, close hides), shows it, tells the main window it is ready and from then on
// shows the view the main window last sent, in its theme. It keeps no tracker state: actions
// leave through "action" on "tolvik/tracker_window".
class TrackerWindowApp final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kBoundsKey = QStringLiteral("tracker_window.bounds");
    static constexpr int kBoundsDelayMs = 400;
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 680;

    TrackerWindowApp(SubWindowContext& context, Preferences& preferences, Scheduler& scheduler, const Clock& clock);
    ~TrackerWindowApp() override;

    // Sets the window up, shows it and says "ready" (a failure ignored).
    [[nodiscard]] QCoro::Task<void> start();

    const std::optional<TrackerView>& view() const { return _view; }
    const TrackerTheme& theme() const;
    bool pinned() const { return _pinned; }
    void togglePin();
    QWidget* window() const { return _window; }
    TrackerScreen* screen() const { return _screen; }
    SnackBarHost* snacks() const { return _snacks; }

    // The main window's answer to an action message, unchanged.
    [[nodiscard]] QCoro::Task<Json> sendAction(Json message);

    // Attaches the app to every window made for "tolvik.tracker_window".
    static void registerWith(SubWindowManager& windows, Preferences& preferences, Scheduler& scheduler, const Clock& clock);

Q_SIGNALS:
    void viewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<Json> handle(QString method, Json args);
    void bringForward();
    void sayShown(bool shown);
    void rememberBounds();
    void render();

    qint64 _windowId;
    QPointer<QWidget> _window;
    WindowChannel& _channel;
    Preferences& _preferences;
    Scheduler& _scheduler;
    const Clock& _clock;
    std::optional<TrackerView> _view;
    bool _pinned = false;
    bool _started = false;
    bool _minimized = false;
    std::optional<TimerHandle> _boundsTimer;
    TrackerThemedApp* _themed = nullptr;
    TrackerScreen* _screen = nullptr;
    SnackBarHost* _snacks = nullptr; // a child of the window's overlay host
    AliveToken _alive;
};

} // namespace tolvik
