#pragma once

#include "providers/media/screen_recording_delivery.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class RouterView;
class ScreenRecordingPill;
class StateContainer;

// Wraps the window's routed content: the recording pill floats centred at its top while a
// recording runs, finished recordings are handed on, unclaimed ones offered at start and on each
// return to the front, and old ones swept once after the first frame.
class ScreenRecordingOverlay : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Completes when the window is fully ready; none: at once.
        std::function<QCoro::Task<void>()> ready;
        // The window's router; none (or null) before it exists.
        std::function<RouterView*()> router;
    };

    ScreenRecordingOverlay(QWidget* content, StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ScreenRecordingOverlay() override;

    ScreenRecordingPill* pill() const { return _pill; }
    // The window's state the overlay follows (what a recording control starts through).
    StateContainer& state() const { return _state; }
    ScreenRecordingDelivery& delivery() { return *_delivery; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render(const ScreenRecordingState& state);
    void placePill();
    void onFirstFrame();
    [[nodiscard]] QCoro::Task<void> runPillAction(QWidget* button, std::function<QCoro::Task<void>()> action);

    StateContainer& _state;
    ScreenRecordingNotifier& _notifier;
    QWidget* _content;
    ScreenRecordingPill* _pill = nullptr;
    QTimer _ticker;
    std::unique_ptr<UnclaimedScreenRecordingStore> _store;
    std::unique_ptr<ScreenRecordingDelivery> _delivery;
    std::optional<StagedScreenRecording> _lastStaged;
    std::optional<QString> _lastError;
};

} // namespace tolvik
