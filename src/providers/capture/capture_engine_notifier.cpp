#include "providers/capture/capture_engine_notifier.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

CaptureEngineNotifier::CaptureEngineNotifier(CaptureEngineService& service)
    : StateNotifier(CaptureEngineUIState{}), _service(&service)
{
    mirrorReport();
    connect(&service, &CaptureEngineService::reported, this, [this] { mirrorReport(); });
}

CaptureEngineNotifier::~CaptureEngineNotifier()
{
    _alive.invalidate();
}

void CaptureEngineNotifier::mirrorReport()
{
    if (!_service)
        return;
    CaptureEngineUIState next = state();
    next.engineState = _service->state();
    next.screenActive = _service->screenActive();
    next.audioActive = _service->audioActive();
    setState(next);
}

QCoro::Task<bool> CaptureEngineNotifier::startCapture()
{
    QPointer<CaptureEngineService> service = _service;
    if (!service)
        co_return false;
    const CaptureEngineUIState asked = state();
    const AliveGuard alive = _alive.guard();
    const bool started = co_await service->startCapture(asked.systemAudioEnabled, asked.micAudioEnabled, asked.fps,
                                                        asked.maxStorageMB);
    if (started && alive)
        co_await refreshStorageStats();
    co_return started;
}

QCoro::Task<bool> CaptureEngineNotifier::stopCapture()
{
    QPointer<CaptureEngineService> service = _service;
    if (!service)
        co_return false;
    const AliveGuard alive = _alive.guard();
    const bool stopped = co_await service->stopCapture();
    if (stopped && alive)
        co_await refreshStorageStats();
    co_return stopped;
}

void CaptureEngineNotifier::setFPS(double fps)
{
    CaptureEngineUIState next = state();
    next.fps = fps;
    setState(next);
    if (_service && next.engineState == CaptureEngineState::recording)
        [](QPointer<CaptureEngineService> service, double rate) -> QCoro::Task<void> {
            co_await service->updateConfig(rate, std::nullopt);
        }(_service, fps);
}

void CaptureEngineNotifier::setMaxStorageMB(qint64 megabytes)
{
    CaptureEngineUIState next = state();
    next.maxStorageMB = megabytes;
    setState(next);
    if (_service && next.engineState == CaptureEngineState::recording)
        [](QPointer<CaptureEngineService> service, qint64 limit) -> QCoro::Task<void> {
            co_await service->updateConfig(std::nullopt, limit);
        }(_service, megabytes);
}

void CaptureEngineNotifier::setSystemAudioEnabled(bool enabled)
{
    CaptureEngineUIState next = state();
    next.systemAudioEnabled = enabled;
    setState(next);
}

void CaptureEngineNotifier::setMicAudioEnabled(bool enabled)
{
    CaptureEngineUIState next = state();
    next.micAudioEnabled = enabled;
    setState(next);
}

QCoro::Task<void> CaptureEngineNotifier::refreshStorageStats()
{
    QPointer<CaptureEngineService> service = _service;
    CaptureStorageStats stats;
    const AliveGuard alive = _alive.guard();
    if (service)
        stats = co_await service->getStorageStats();
    if (!alive)
        co_return;
    CaptureEngineUIState next = state();
    next.storageStats = stats;
    setState(next);
}

QCoro::Task<bool> CaptureEngineNotifier::deleteAllData()
{
    QPointer<CaptureEngineService> service = _service;
    if (!service)
        co_return false;
    const AliveGuard alive = _alive.guard();
    const bool deleted = co_await service->deleteAllData();
    if (deleted && alive)
        co_await refreshStorageStats();
    co_return deleted;
}

QCoro::Task<bool> CaptureEngineNotifier::checkPermission()
{
    QPointer<CaptureEngineService> service = _service;
    co_return service ? co_await service->checkPermission() : false;
}

QCoro::Task<bool> CaptureEngineNotifier::requestPermission()
{
    QPointer<CaptureEngineService> service = _service;
    co_return service ? co_await service->requestPermission() : false;
}

CaptureEngineServiceHolder::CaptureEngineServiceHolder(std::unique_ptr<CaptureEngineService> service)
    : StateNotifier(service.get()), _owned(std::move(service))
{
}

CaptureEngineServiceHolder::~CaptureEngineServiceHolder() = default;

const Provider<CaptureEngineServiceHolder> captureEngineServiceProvider{
    "captureEngineServiceProvider", [](StateContainer& c) {
        // Read without the account: the client outlives sign-in and sign-out.
        ProcessContext& process = c.read(noAccountProvider).state()->process();
        auto service = std::make_unique<CaptureEngineService>(process.host, &process.analytics);
        service->initialize();
        return std::make_unique<CaptureEngineServiceHolder>(std::move(service));
    }};

const Provider<CaptureEngineNotifier> captureEngineProvider{"captureEngineProvider", [](StateContainer& c) {
    return std::make_unique<CaptureEngineNotifier>(*c.read(captureEngineServiceProvider).state());
}};

} // namespace tolvik
