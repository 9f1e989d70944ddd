#pragma once

#include "providers/media/screen_recording_notifier.h"
#include "services/media/unclaimed_screen_recordings.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatShareStagingStore;
class StateContainer;

// {"type": "video", "content": <base name>, "filePath": <path>, "mimeType": "video/mp4"}.
Json screenRecordingSharePayload(const QString& path);
// One path: the single payload; several: {"type": "multiple", "items": [...]} in order.
Json screenRecordingsSharePayload(const QStringList& paths);

// What the hand-over of finished recordings reaches outside itself.
struct ScreenRecordingDeliveryPorts
{
    UnclaimedScreenRecordingStore* store = nullptr;
    // The account's staging for a room's composer; none while nobody is signed in.
    std::function<ChatShareStagingStore*()> staging;
    std::function<void(const QString& roomId)> openChatRoom;
    // The router's location; none before a router exists.
    std::function<std::optional<QString>()> location;
    std::function<void(const Json& payload)> saveDraft;
    // Completes when the window is fully ready.
    std::function<QCoro::Task<void>()> ready;
    // Shows the send-to screen for the payload; completes when it has closed.
    std::function<QCoro::Task<void>(Json payload)> sendTo;
    // A snack bar with an action, staying until dismissed.
    std::function<void(const QString& text, const QString& actionLabel, std::function<void()> onAction)> snack;
};

// Hands each finished recording on: into the composer of the room it was made for when nothing
// else is staged, else onto the send-to screen with every other unclaimed recording. Offers
// never overlap; a recording handed to a composer is not offered again in this run.
class ScreenRecordingDelivery
{
public:
    explicit ScreenRecordingDelivery(ScreenRecordingDeliveryPorts ports);
    ~ScreenRecordingDelivery();

    [[nodiscard]] QCoro::Task<void> deliver(StagedScreenRecording recording, bool offerNow = true);
    [[nodiscard]] QCoro::Task<void> offerUnclaimed();
    // Collects what the recorder kept, hands it on, then offers.
    [[nodiscard]] QCoro::Task<void> onResumed(ScreenRecordingNotifier& notifier);

    bool isOffering() const { return _offering; }
    const QSet<QString>& handed() const { return _handed; }

private:
    ScreenRecordingDeliveryPorts _ports;
    bool _offering = false;
    QSet<QString> _handed;
    AliveToken _alive;
};

// The window's unclaimed recordings: the process preferences, the recordings folder, and what the
// signed-in account's upload queue still holds.
std::unique_ptr<UnclaimedScreenRecordingStore> makeUnclaimedScreenRecordingStore(StateContainer& state);
// The ports that reach the signed-in account: its composer staging and the pending share.
void fillScreenRecordingAccountPorts(ScreenRecordingDeliveryPorts& ports, StateContainer& state);
// Sweeps the recordings folder of old recordings the store does not protect.
[[nodiscard]] QCoro::Task<void> sweepStaleScreenRecordings(UnclaimedScreenRecordingStore& store, Instant now);

} // namespace tolvik
