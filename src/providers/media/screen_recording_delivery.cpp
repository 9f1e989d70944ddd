#include "providers/media/screen_recording_delivery.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/chat/share/share_staging.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"

#include <QFileInfo>

namespace tolvik {

Json screenRecordingSharePayload(const QString& path)
{
    return Json{{"type", "video"},
                {"content", QFileInfo(path).fileName().toStdString()},
                {"filePath", path.toStdString()},
                {"mimeType", "video/mp4"}};
}

Json screenRecordingsSharePayload(const QStringList& paths)
{
    if (paths.size() == 1)
        return screenRecordingSharePayload(paths.first());
    Json items = Json::array();
    for (const QString& path : paths)
        items.push_back(screenRecordingSharePayload(path));
    return Json{{"type", "multiple"}, {"items", std::move(items)}};
}

ScreenRecordingDelivery::ScreenRecordingDelivery(ScreenRecordingDeliveryPorts ports) : _ports(std::move(ports)) {}

ScreenRecordingDelivery::~ScreenRecordingDelivery()
{
    _alive.invalidate();
}

QCoro::Task<void> ScreenRecordingDelivery::deliver(StagedScreenRecording recording, bool offerNow)
{
    const AliveGuard alive = _alive.guard();
    if (_ports.store) {
        UnclaimedScreenRecording unclaimed{recording.path, recording.roomId};
        co_await _ports.store->add(std::move(unclaimed));
    }
    if (!alive.isAlive())
        co_return;
    ChatShareStagingStore* staging = _ports.staging ? _ports.staging() : nullptr;
    if (recording.roomId && staging && !staging->holdsPayload()) {
        _handed.insert(recording.path);
        // An open composer of the room takes it at once; else the room opens and its composer does.
        staging->stage(*recording.roomId, screenRecordingSharePayload(recording.path));
        if (staging->isPendingFor(*recording.roomId) && _ports.openChatRoom)
            _ports.openChatRoom(*recording.roomId);
        co_return;
    }
    if (offerNow)
        co_await offerUnclaimed();
}

QCoro::Task<void> ScreenRecordingDelivery::offerUnclaimed()
{
    if (_offering || !_ports.store)
        co_return;
    _offering = true;
    const AliveGuard alive = _alive.guard();
    // Cleared on every way out, errors included.
    struct OfferingFlag
    {
        AliveGuard alive;
        bool* flag;
        ~OfferingFlag()
        {
            if (alive.isAlive())
                *flag = false;
        }
    } clearing{alive, &_offering};

    QStringList paths;
    for (const UnclaimedScreenRecording& recording : co_await _ports.store->load()) {
        if (!_handed.contains(recording.path))
            paths.append(recording.path);
    }
    if (!alive.isAlive() || paths.isEmpty())
        co_return;
    const std::optional<QString> location = _ports.location ? _ports.location() : std::nullopt;
    if (!location || location->startsWith(QLatin1String("/share-compose")))
        co_return;
    const Json payload = screenRecordingsSharePayload(paths);
    if (_ports.saveDraft)
        _ports.saveDraft(payload);
    if (_ports.ready)
        co_await _ports.ready();
    if (!alive.isAlive() || !_ports.sendTo)
        co_return;
    co_await _ports.sendTo(payload);
    if (!alive.isAlive())
        co_return;
    QStringList kept;
    for (const UnclaimedScreenRecording& recording : co_await _ports.store->load()) {
        if (paths.contains(recording.path))
            kept.append(recording.path);
    }
    if (!alive.isAlive() || kept.isEmpty() || !_ports.snack)
        co_return;
    UnclaimedScreenRecordingStore* store = _ports.store;
    _ports.snack(kept.size() == 1 ? QStringLiteral("Screen recording kept. We'll ask again next time you open the app.")
                                  : QStringLiteral("Screen recordings kept. We'll ask again next time you open the app."),
                 QStringLiteral("Discard"), [store, kept, alive] {
                     if (alive.isAlive())
                         spawn(store->discard(kept), "discarding screen recordings");
                 });
}

QCoro::Task<void> ScreenRecordingDelivery::onResumed(ScreenRecordingNotifier& notifier)
{
    const AliveGuard alive = _alive.guard();
    const QList<StagedScreenRecording> recovered = co_await notifier.recoverPending();
    for (const StagedScreenRecording& recording : recovered) {
        if (!alive.isAlive())
            co_return;
        co_await deliver(recording, false);
    }
    if (alive.isAlive())
        co_await offerUnclaimed();
}

std::unique_ptr<UnclaimedScreenRecordingStore> makeUnclaimedScreenRecordingStore(StateContainer& state)
{
    StateContainer* container = &state;
    return std::make_unique<UnclaimedScreenRecordingStore>(
        sessionOrNoAccount(state)->process().preferences, screenRecordingsDirectory(),
        [container]() -> QCoro::Task<QSet<QString>> {
            QSet<QString> queued;
            AccountSession* session = sessionOf(*container);
            if (!session)
                co_return queued;
            for (const ShareQueueItem& item : co_await SharedMediaQueue::of(*session).snapshot()) {
                if (item.status != ShareItemStatus::sent && item.filePath)
                    queued.insert(*item.filePath);
            }
            co_return queued;
        });
}

void fillScreenRecordingAccountPorts(ScreenRecordingDeliveryPorts& ports, StateContainer& state)
{
    StateContainer* container = &state;
    Preferences* prefs = &sessionOrNoAccount(state)->process().preferences;
    ports.staging = [container]() -> ChatShareStagingStore* {
        AccountSession* session = sessionOf(*container);
        return session ? &ChatShareStagingStore::of(*session) : nullptr;
    };
    ports.saveDraft = [prefs](const Json& payload) { ShareDraftStore::save(payload, prefs); };
}

QCoro::Task<void> sweepStaleScreenRecordings(UnclaimedScreenRecordingStore& store, Instant now)
{
    const QSet<QString> protectedPaths = co_await store.protectedPaths();
    pruneStaleScreenRecordings(screenRecordingsDirectory(), protectedPaths, now);
}

} // namespace tolvik
