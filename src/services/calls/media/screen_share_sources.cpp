#include "services/calls/media/screen_share_sources.h"

#include "services/calls/call_trace.h"
#include "utils/json/json.h"

namespace tolvik {

QList<ScreenShareSource> screenShareSourcesFrom(const QList<MediaScreenShareListing>& listing)
{
    QList<ScreenShareSource> screens;
    QList<ScreenShareSource> windows;
    for (const MediaScreenShareListing& entry : listing) {
        if (entry.id.isEmpty())
            continue;
        ScreenShareSource source;
        source.id = entry.id;
        source.isScreen = entry.isScreen;
        if (entry.thumbnail && !entry.thumbnail->isEmpty())
            source.thumbnail = entry.thumbnail;
        if (entry.isScreen) {
            source.name = QStringLiteral("Screen %1").arg(screens.size() + 1);
            screens.append(std::move(source));
            continue;
        }
        source.name = entry.name.trimmed();
        if (source.name.isEmpty())
            continue;
        windows.append(std::move(source));
    }
    return screens + windows;
}

QCoro::Task<bool> ensureScreenRecordingPermission(QString callId, std::function<QCoro::Task<bool>()> check,
                                                  std::function<QCoro::Task<bool>()> request)
{
    bool granted = co_await check();
    const bool asked = !granted;
    if (asked)
        granted = co_await request();
    CallTraceOptions options;
    options.callId = std::move(callId);
    options.step = QStringLiteral("screen_share_permission");
    options.fields = Json{{"granted", granted}, {"asked", asked}};
    traceCall(QStringLiteral("media"),
              granted ? QStringLiteral("screen recording permission granted")
                      : QStringLiteral("screen recording permission missing"),
              std::move(options));
    co_return granted;
}

} // namespace tolvik
