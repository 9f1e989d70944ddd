#include "services/capture/capture_engine_service.h"

#include "platform/host_channels.h"
#include "services/analytics/analytics.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

qint64 captureStatsNumber(const Json& map, const char* key, qint64 fallback)
{
    const auto value = map.find(key);
    if (value == map.end() || !value->is_number())
        return fallback;
    return value->is_number_float() ? static_cast<qint64>(value->get<double>()) : value->get<qint64>();
}

bool captureReportFlag(const Json& map, const char* key)
{
    const auto value = map.find(key);
    return value != map.end() && value->is_boolean() && value->get<bool>();
}

} // namespace

CaptureStorageStats CaptureStorageStats::fromMap(const Json& map)
{
    CaptureStorageStats stats;
    if (!map.is_object())
        return stats;
    stats.usedMB = captureStatsNumber(map, "usedMB", 0);
    stats.maxMB = captureStatsNumber(map, "maxMB", 10240);
    stats.frameCount = captureStatsNumber(map, "frameCount", 0);
    stats.audioSegmentCount = captureStatsNumber(map, "audioSegmentCount", 0);
    const auto oldest = map.find("oldestDate");
    if (oldest != map.end() && oldest->is_number())
        stats.oldestDate = captureStatsNumber(map, "oldestDate", 0);
    return stats;
}

CaptureEngineService::CaptureEngineService(HostChannels& host, Analytics* analytics, QObject* parent)
    : QObject(parent), _host(host), _analytics(analytics)
{
}

CaptureEngineService::~CaptureEngineService()
{
    if (_initialized)
        _host.removeAppHandler(QString::fromLatin1(kChannel));
}

void CaptureEngineService::initialize()
{
    if (_initialized)
        return;
    _initialized = true;
    QPointer<CaptureEngineService> self(this);
    _host.setAppHandler(QString::fromLatin1(kChannel), [self](QString method, Json args) -> QCoro::Task<Json> {
        if (self)
            co_return self->handleHostCall(method, args);
        co_return Json();
    });
}

Json CaptureEngineService::handleHostCall(const QString& method, const Json& args)
{
    if (method != QLatin1String("onStateChanged"))
        return Json();
    const Json report = args.is_object() ? args : Json::object();
    const auto state = report.find("state");
    const std::string name = state != report.end() && state->is_string() ? state->get<std::string>() : std::string();
    _state = name == "recording" ? CaptureEngineState::recording
             : name == "paused"  ? CaptureEngineState::paused
             : name == "error"   ? CaptureEngineState::error
                                 : CaptureEngineState::idle;
    _screenActive = captureReportFlag(report, "screenActive");
    _audioActive = captureReportFlag(report, "audioActive");
    const auto reason = report.find("pauseReason");
    _pauseReason = reason != report.end() && reason->is_string()
                       ? std::optional<QString>(QString::fromStdString(reason->get<std::string>()))
                       : std::nullopt;
    Q_EMIT reported();
    return Json();
}

QCoro::Task<bool> CaptureEngineService::ask(QString method, Json args)
{
    try {
        const Json answer = co_await _host.invoke(QString::fromLatin1(kChannel), method, std::move(args));
        co_return answer.is_boolean() && answer.get<bool>();
    } catch (...) {
        logCaughtFailure(logCategory("capture"), "asking the host for screen capture", QtDebugMsg);
    }
    co_return false;
}

QCoro::Task<bool> CaptureEngineService::checkPermission()
{
    return ask(QStringLiteral("checkPermission"), Json());
}

QCoro::Task<bool> CaptureEngineService::requestPermission()
{
    return ask(QStringLiteral("requestPermission"), Json());
}

QCoro::Task<bool> CaptureEngineService::startCapture(bool systemAudio, bool micAudio, double fps, qint64 maxStorageMB)
{
    Json config = Json::object();
    config["fps"] = fps;
    config["jpegQuality"] = kJpegQuality;
    config["maxStorageMB"] = maxStorageMB;
    config["systemAudio"] = systemAudio;
    config["micAudio"] = micAudio;
    const bool started = co_await ask(QStringLiteral("startCapture"), std::move(config));
    if (started && _analytics)
        _analytics->capture(QStringLiteral("capture_engine_toggled"),
                            Json{{"action", "start"}, {"fps", fps}, {"system_audio", systemAudio}, {"mic_audio", micAudio}});
    co_return started;
}

QCoro::Task<bool> CaptureEngineService::stopCapture()
{
    const bool stopped = co_await ask(QStringLiteral("stopCapture"), Json());
    if (stopped && _analytics)
        _analytics->capture(QStringLiteral("capture_engine_toggled"), Json{{"action", "stop"}});
    co_return stopped;
}

QCoro::Task<bool> CaptureEngineService::updateConfig(std::optional<double> fps, std::optional<qint64> maxStorageMB)
{
    Json config = Json::object();
    if (fps)
        config["fps"] = *fps;
    if (maxStorageMB)
        config["maxStorageMB"] = *maxStorageMB;
    return ask(QStringLiteral("updateConfig"), std::move(config));
}

QCoro::Task<bool> CaptureEngineService::setAudioCaptureEnabled(bool systemAudio)
{
    return ask(QStringLiteral("setAudioCaptureEnabled"), Json{{"systemAudio", systemAudio}, {"micAudio", false}});
}

QCoro::Task<CaptureStorageStats> CaptureEngineService::getStorageStats()
{
    try {
        const Json answer = co_await _host.invoke(QString::fromLatin1(kChannel), QStringLiteral("getStorageStats"), Json());
        co_return CaptureStorageStats::fromMap(answer);
    } catch (...) {
        logCaughtFailure(logCategory("capture"), "reading the capture storage", QtDebugMsg);
    }
    co_return CaptureStorageStats{};
}

QCoro::Task<bool> CaptureEngineService::deleteAllData()
{
    return ask(QStringLiteral("deleteAllData"), Json());
}

} // namespace tolvik
