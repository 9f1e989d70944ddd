#include "screens/shell/screen_recording_overlay.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/sharing/share_compose_route.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorosignal.h>

#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>

namespace tolvik {

ScreenRecordingOverlay::ScreenRecordingOverlay(QWidget* content, StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _notifier(state.read(screenRecordingProvider)), _content(content)
{
    setObjectName(QStringLiteral("screen-recording-overlay"));
    content->setParent(this);
    content->show();
    _pill = new ScreenRecordingPill(this);
    _pill->hide();

    StateContainer* container = &state;
    _store = makeUnclaimedScreenRecordingStore(state);

    QPointer<ScreenRecordingOverlay> self(this);
    std::function<RouterView*()> routerOf = [self, find = std::move(options.router)]() -> RouterView* {
        return self && find ? find() : nullptr;
    };
    ScreenRecordingDeliveryPorts ports;
    ports.store = _store.get();
    fillScreenRecordingAccountPorts(ports, state);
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
    ports.snack = [self](const QString& text, const QString& actionLabel, std::function<void()> onAction) {
        SnackBarHost* snacks = self ? SnackBarHost::forWidget(self) : nullptr;
        if (!snacks)
            return;
        SnackBarRequest request;
        request.text = text;
        request.actionLabel = actionLabel;
        request.onAction = std::move(onAction);
        // Six seconds, and it stays until dismissed.
        request.durationMs = 0;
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
        co_await sweepStaleScreenRecordings(*overlay->_store, windowClock(overlay->_state).now());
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
