#pragma once

#include "providers/media/screen_recording_notifier.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"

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

class ChatShareStagingStore;
class RouterView;
class ScreenRecordingPill;
class StateContainer;
class UnclaimedScreenRecordingStore;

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
    std::function<void(SnackBarRequest request)> snack;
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
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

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
