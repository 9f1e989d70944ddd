#include "services/capture/capture_engine_service.h"

#include "platform/host_channels.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

QCoro::Task<bool> askCaptureEngine(HostChannels& host, QString method)
{
    try {
        const Json answer = co_await host.invoke(QString::fromLatin1(CaptureEngineService::kChannel), method, Json());
        co_return answer.is_boolean() && answer.get<bool>();
    } catch (...) {
        logCaughtFailure(logCategory("capture"), "asking the host for screen capture", QtDebugMsg);
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> CaptureEngineService::checkPermission()
{
    return askCaptureEngine(_host, QStringLiteral("checkPermission"));
}

QCoro::Task<bool> CaptureEngineService::requestPermission()
{
    return askCaptureEngine(_host, QStringLiteral("requestPermission"));
}

} // namespace tolvik
