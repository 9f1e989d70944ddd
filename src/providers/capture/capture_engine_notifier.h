#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/capture/capture_engine_service.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <memory>
#include <optional>

namespace tolvik {

struct CaptureEngineUIState
{
    CaptureEngineState engineState = CaptureEngineState::idle;
    bool screenActive = false;
    bool audioActive = false;
    double fps = 1.0;
    // Fixed: nothing changes the quality of the captured frames.
    double jpegQuality = CaptureEngineService::kJpegQuality;
    qint64 maxStorageMB = 10240;
    bool systemAudioEnabled = true;
    bool micAudioEnabled = false;
    std::optional<CaptureStorageStats> storageStats;

    bool operator==(const CaptureEngineUIState&) const = default;
};

// The capture engine's settings (kept here only: each start of the app begins with the
// defaults) and the host's reports of it, for the settings card.
class CaptureEngineNotifier final : public StateNotifier<CaptureEngineUIState>
{
public:
    explicit CaptureEngineNotifier(CaptureEngineService& service);

    [[nodiscard]] QCoro::Task<bool> startCapture();
    [[nodiscard]] QCoro::Task<bool> stopCapture();
    void setFPS(double fps);
    void setMaxStorageMB(qint64 megabytes);
    void setSystemAudioEnabled(bool enabled);
    void setMicAudioEnabled(bool enabled);
    [[nodiscard]] QCoro::Task<void> refreshStorageStats();
    [[nodiscard]] QCoro::Task<bool> deleteAllData();
    [[nodiscard]] QCoro::Task<bool> checkPermission();
    [[nodiscard]] QCoro::Task<bool> requestPermission();

private:
    void mirrorReport();

    QPointer<CaptureEngineService> _service;
    AliveToken _alive;

public:
    ~CaptureEngineNotifier() override;
};

// The window's capture engine client, over the process's host channels and analytics.
class CaptureEngineServiceHolder final : public StateNotifier<CaptureEngineService*>
{
public:
    explicit CaptureEngineServiceHolder(std::unique_ptr<CaptureEngineService> service);
    ~CaptureEngineServiceHolder() override;

private:
    std::unique_ptr<CaptureEngineService> _owned;
};

extern const Provider<CaptureEngineServiceHolder> captureEngineServiceProvider;
extern const Provider<CaptureEngineNotifier> captureEngineProvider;

} // namespace tolvik
