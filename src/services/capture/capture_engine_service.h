#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Analytics;
class HostChannels;

// Only ever what the host reports.
enum class CaptureEngineState { idle, recording, paused, error };

// How much the captured context takes, as the host counts it.
struct CaptureStorageStats
{
    qint64 usedMB = 0;
    qint64 maxMB = 10240;
    qint64 frameCount = 0;
    qint64 audioSegmentCount = 0;
    std::optional<qint64> oldestDate;

    bool operator==(const CaptureStorageStats&) const = default;
    // Missing or null members take the fallback values above.
    static CaptureStorageStats fromMap(const Json& map);
};

// The client of the host's "tolvik/capture_engine": the screen-capture permission, the capture
// of still frames and audio as the assistant's context, and the host's reports of it. Every call
// that fails or that the host does not answer yields its fallback (false, the fallback stats).
class CaptureEngineService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kChannel = "tolvik/capture_engine";
    static constexpr double kJpegQuality = 0.6;

    explicit CaptureEngineService(HostChannels& host, Analytics* analytics = nullptr, QObject* parent = nullptr);
    ~CaptureEngineService() override;

    // Installs the handler of the host's reports (once).
    void initialize();

    [[nodiscard]] QCoro::Task<bool> checkPermission();
    // Asks for the permission where the host can ask the user; the same answers.
    [[nodiscard]] QCoro::Task<bool> requestPermission();
    [[nodiscard]] QCoro::Task<bool> startCapture(bool systemAudio, bool micAudio, double fps = 1.0,
                                                 qint64 maxStorageMB = 10240);
    [[nodiscard]] QCoro::Task<bool> stopCapture();
    [[nodiscard]] QCoro::Task<bool> updateConfig(std::optional<double> fps, std::optional<qint64> maxStorageMB);
    // The microphone is never switched on mid-capture: "micAudio" is sent as false.
    [[nodiscard]] QCoro::Task<bool> setAudioCaptureEnabled(bool systemAudio);
    [[nodiscard]] QCoro::Task<CaptureStorageStats> getStorageStats();
    [[nodiscard]] QCoro::Task<bool> deleteAllData();

    CaptureEngineState state() const { return _state; }
    bool screenActive() const { return _screenActive; }
    bool audioActive() const { return _audioActive; }
    const std::optional<QString>& pauseReason() const { return _pauseReason; }

    // What a host call of the app does ("onStateChanged" applies a report); always null.
    Json handleHostCall(const QString& method, const Json& args);

Q_SIGNALS:
    // After each report the host sent.
    void reported();

private:
    [[nodiscard]] QCoro::Task<bool> ask(QString method, Json args);

    HostChannels& _host;
    Analytics* _analytics;
    bool _initialized = false;
    CaptureEngineState _state = CaptureEngineState::idle;
    bool _screenActive = false;
    bool _audioActive = false;
    std::optional<QString> _pauseReason;
};

} // namespace tolvik
