#include "screens/shell/screen_recording_overlay.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/sharing/share_compose_route.h"
#include "services/chat/share/share_staging.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/media/unclaimed_screen_recordings.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorosignal.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>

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
    *_alive = false;
}

QCoro::Task<void> ScreenRecordingDelivery::deliver(StagedScreenRecording recording, bool offerNow)
{
    const std::shared_ptr<bool> alive = _alive;
    if (_ports.store)
        co_await _ports.store->add({recording.path, recording.roomId});
    if (!*alive)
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
    const std::shared_ptr<bool> alive = _alive;
    // Cleared on every way out, errors included.
    struct OfferingFlag
    {
        std::shared_ptr<bool> alive;
        bool* flag;
        ~OfferingFlag()
        {
            if (*alive)
                *flag = false;
        }
    } clearing{alive, &_offering};

    QStringList paths;
    for (const UnclaimedScreenRecording& recording : co_await _ports.store->load()) {
        if (!_handed.contains(recording.path))
            paths.append(recording.path);
    }
    if (!*alive || paths.isEmpty())
        co_return;
    const std::optional<QString> location = _ports.location ? _ports.location() : std::nullopt;
    if (!location || location->startsWith(QLatin1String("/share-compose")))
        co_return;
    const Json payload = screenRecordingsSharePayload(paths);
    if (_ports.saveDraft)
        _ports.saveDraft(payload);
    if (_ports.ready)
        co_await _ports.ready();
    if (!*alive || !_ports.sendTo)
        co_return;
    co_await _ports.sendTo(payload);
    if (!*alive)
        co_return;
    QStringList kept;
    for (const UnclaimedScreenRecording& recording : co_await _ports.store->load()) {
        if (paths.contains(recording.path))
            kept.append(recording.path);
    }
    if (!*alive || kept.isEmpty() || !_ports.snack)
        co_return;
    SnackBarRequest request;
    request.text = kept.size() == 1 ? QStringLiteral("Screen recording kept. We'll ask again next time you open the app.")
                                    : QStringLiteral("Screen recordings kept. We'll ask again next time you open the app.");
    request.actionLabel = QStringLiteral("Discard");
    UnclaimedScreenRecordingStore* store = _ports.store;
    request.onAction = [store, kept, alive] {
        if (*alive)
            spawn(store->discard(kept), "discarding screen recordings");
    };
    // Six seconds, and it stays until dismissed.
    request.durationMs = 0;
    _ports.snack(std::move(request));
}

QCoro::Task<void> ScreenRecordingDelivery::onResumed(ScreenRecordingNotifier& notifier)
{
    const std::shared_ptr<bool> alive = _alive;
    const QList<StagedScreenRecording> recovered = co_await notifier.recoverPending();
    for (const StagedScreenRecording& recording : recovered) {
        if (!*alive)
            co_return;
        co_await deliver(recording, false);
    }
    if (*alive)
        co_await offerUnclaimed();
}

ScreenRecordingOverlay::ScreenRecordingOverlay(QWidget* content, StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _notifier(state.read(screenRecordingProvider)), _content(content)
{
    setObjectName(QStringLiteral("screen-recording-overlay"));
    content->setParent(this);
    content->show();
    _pill = new ScreenRecordingPill(this);
    _pill->hide();

    ProcessContext& process = sessionOrNoAccount(state)->process();
    StateContainer* container = &state;
    _store = std::make_unique<UnclaimedScreenRecordingStore>(
        process.preferences, screenRecordingsDirectory(), [container]() -> QCoro::Task<QSet<QString>> {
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

    QPointer<ScreenRecordingOverlay> self(this);
    Preferences* prefs = &process.preferences;
    std::function<RouterView*()> routerOf = [self, find = std::move(options.router)]() -> RouterView* {
        return self && find ? find() : nullptr;
    };
    ScreenRecordingDeliveryPorts ports;
    ports.store = _store.get();
    ports.staging = [container]() -> ChatShareStagingStore* {
        AccountSession* session = sessionOf(*container);
        return session ? &ChatShareStagingStore::of(*session) : nullptr;
    };
    ports.openChatRoom = [routerOf, container](const QString& roomId) {
        if (RouterView* router = routerOf())
            spawn(openChatRoom(router, *container, roomId), "opening a recording's room");
    };
    ports.location = [routerOf]() -> std::optional<QString> {
        RouterView* router = routerOf();
        if (!router)
            return std::nullopt;
        return router->currentLocation();
    };
    ports.saveDraft = [prefs](const Json& payload) { ShareDraftStore::save(payload, prefs); };
    ports.ready = std::move(options.ready);
    ports.sendTo = [routerOf, container](Json payload) -> QCoro::Task<void> {
        QPointer<RouterView> router = routerOf();
        if (!router)
            co_return;
        openShareCompose(*router, *container, std::move(payload));
        // The send-to screen is closed once the router has left it.
        while (router && router->currentLocation().startsWith(QLatin1String("/share-compose")))
            co_await qCoro(router.data(), &RouterView::locationChanged);
    };
    ports.snack = [self](SnackBarRequest request) {
        if (SnackBarHost* snacks = self ? SnackBarHost::forWidget(self) : nullptr)
            snacks->show(std::move(request));
    };
    _delivery = std::make_unique<ScreenRecordingDelivery>(std::move(ports));

    connect(_pill, &ScreenRecordingPill::micToggleRequested, this,
            [this] { spawn(runPillAction(_pill->micButton(), [this] { return _notifier.toggleMic(); }), "recording mic"); });
    connect(_pill, &ScreenRecordingPill::stopRequested, this,
            [this] { spawn(runPillAction(_pill->stopButton(), [this] { return _notifier.stop(); }), "recording stop"); });
    connect(_pill, &ScreenRecordingPill::cancelRequested, this,
            [this] { spawn(runPillAction(_pill->cancelButton(), [this] { return _notifier.cancel(); }), "recording cancel"); });
    _ticker.setInterval(1000);
    connect(&_ticker, &QTimer::timeout, this, [this] { render(_notifier.state()); });
    listen(_notifier, this, [this](const ScreenRecordingState& next) { render(next); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
        if (appState == Qt::ApplicationActive)
            spawn(_delivery->onResumed(_notifier), "recordings on return");
    });
    render(_notifier.state());
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->onFirstFrame();
    });
}

ScreenRecordingOverlay::~ScreenRecordingOverlay() = default;

void ScreenRecordingOverlay::onFirstFrame()
{
    if (std::optional<StagedScreenRecording> staged = _notifier.takeStaged())
        spawn(_delivery->deliver(*staged), "a staged recording");
    QPointer<ScreenRecordingOverlay> self(this);
    spawn([](QPointer<ScreenRecordingOverlay> overlay) -> QCoro::Task<void> {
        co_await overlay->_delivery->onResumed(overlay->_notifier);
        if (!overlay)
            co_return;
        const QSet<QString> protectedPaths = co_await overlay->_store->protectedPaths();
        if (overlay)
            pruneStaleScreenRecordings(screenRecordingsDirectory(), protectedPaths, windowClock(overlay->_state).now());
    }(self), "recordings at start");
}

QCoro::Task<void> ScreenRecordingOverlay::runPillAction(QWidget* button, std::function<QCoro::Task<void>()> action)
{
    auto* control = qobject_cast<AppIconButton*>(button);
    QPointer<ScreenRecordingOverlay> self(this);
    _pill->setActionRunning(control, true);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && control)
        _pill->setActionRunning(control, false);
    if (failure)
        std::rethrow_exception(failure);
}

void ScreenRecordingOverlay::render(const ScreenRecordingState& state)
{
    if (state.staged != _lastStaged) {
        _lastStaged = state.staged;
        if (state.staged) {
            if (std::optional<StagedScreenRecording> taken = _notifier.takeStaged())
                spawn(_delivery->deliver(*taken), "a finished recording");
            return; // taking it changed the state: rendered again
        }
    }
    if (state.error != _lastError) {
        _lastError = state.error;
        if (state.error) {
            if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
                snacks->show({*state.error});
            _notifier.clearError();
            return;
        }
    }
    ScreenRecordingPillView view;
    view.phase = static_cast<ScreenRecordingPillView::Phase>(static_cast<int>(state.phase));
    view.micEnabled = state.micEnabled;
    view.micAvailable = state.micAvailable;
    view.elapsedMs = state.startedAt ? windowClock(_state).now().millisSince(*state.startedAt) : 0;
    _pill->setView(view);
    const bool recording = state.phase == ScreenRecordingPhase::recording;
    if (recording && !_ticker.isActive())
        _ticker.start();
    else if (!recording)
        _ticker.stop();
    placePill();
}

void ScreenRecordingOverlay::placePill()
{
    if (!_pill->isVisible())
        return;
    _pill->adjustSize();
    const QSize size = _pill->sizeHint();
    _pill->setGeometry((width() - size.width()) / 2, 8, size.width(), size.height());
    _pill->raise();
}

void ScreenRecordingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    placePill();
}

} // namespace tolvik
