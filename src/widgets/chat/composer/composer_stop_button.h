#pragma once

#include "utils/time/clock.h"
#include "widgets/chat/composer/composer_controls.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ComposerStopConfig
{
    // One run (used without a room id).
    std::optional<QString> runId;
    // Every agent run of this room.
    std::optional<QString> roomId;
    QString label;
    // After a successful stop; its errors are ignored.
    std::function<QCoro::Task<void>()> stopped;
    // How a room's runs are stopped, and one run; none: that stop fails.
    std::function<QCoro::Task<void>(QString roomId)> roomStopper;
    std::function<QCoro::Task<bool>(QString runId)> runStopper;
};

// The composer's stop key: "Stop <agent>" or "Stop all agents". A press asks
// once; after a success the spinner stays up to 15 s (the key usually goes
// away first), a failure says so and the key works again.
class ComposerStopButton : public ComposerKey
{
public:
    explicit ComposerStopButton(ComposerStopConfig config, QWidget* parent = nullptr);
    ~ComposerStopButton() override;

    const ComposerStopConfig& config() const { return _config; }
    bool isBusy() const { return _busy; }
    // "Couldn't stop <who>. Try again."
    static QString failureText(const ComposerStopConfig& config);

    QCoro::Task<void> stop();

private:
    void setBusy(bool busy);
    QString subject() const;

    ComposerStopConfig _config;
    bool _busy = false;
    TimerHandle _reset;
};

} // namespace tolvik
