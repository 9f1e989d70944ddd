#pragma once

#include "app_bootstrap/window/tracker_pill_view.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

class Preferences;
class WindowChannel;

// The pill's own window: frameless, on top, never taking the focus and never closing itself
// (the main window shows and hides it). It remembers where the user put it for each display.
class TrackerPillWindow final : public QWidget
{
    Q_OBJECT

public:
    TrackerPillWindow(WindowChannel& channel, qint64 windowId, Preferences& device, QWidget* parent = nullptr);
    ~TrackerPillWindow() override;

    TrackerPillView* view() const { return _view; }
    // The controller channel's methods: "update" (the update text), "show", "hide".
    void handle(const QString& method, const Json& args);
    // The key of the display the window is on now.
    QString positionKey() const;
    bool minimised() const { return _minimised; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    void savePosition();

    WindowChannel& _channel;
    qint64 _windowId;
    Preferences& _device;
    TrackerPillView* _view = nullptr;
    bool _placed = false;
    bool _minimised = false;
};

// Starts the pill in its sub-window: the controller channel's handler and the window, hidden.
TrackerPillWindow* runTrackerPill(WindowChannel& channel, qint64 windowId, Preferences& device);

} // namespace tolvik
