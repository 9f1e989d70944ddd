#pragma once

#include "app_bootstrap/window/tracker_pill_view.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

class Preferences;
class WindowChannel;
struct SubWindowContext;

// The pill's own window: frameless, on top, never taking the focus and never closing itself
// (the main window shows and hides it). It remembers where the user put it for each display.
class TrackerPill final : public QObject
{
    Q_OBJECT

public:
    // Dresses `window` (the sub-window's top-level widget) as the pill; lives as its child.
    TrackerPill(QWidget& window, WindowChannel& channel, Preferences& device);
    ~TrackerPill() override;

    QWidget* window() const { return _window; }
    TrackerPillView* view() const { return _view; }
    // The controller channel's methods: "update" (the update text), "show", "hide".
    void handle(const QString& method, const Json& args);
    // The key of the display the window is on now.
    QString positionKey() const;
    bool minimised() const { return _minimised; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void savePosition();

    QPointer<QWidget> _window;
    WindowChannel& _channel;
    Preferences& _device;
    TrackerPillView* _view = nullptr;
    bool _placed = false;
    bool _minimised = false;
};

// The pill's app in its sub-window: the controller channel's handler and the window, hidden.
TrackerPill* runTrackerPill(QWidget& window, qint64 windowId, WindowChannel& channel, Preferences& device);

} // namespace tolvik
