#include "platform/linux/meeting_host/meeting_call_detector.h"

#include "platform/linux/meeting_host/meeting_host.h"

#include <QFileInfo>
#include <QSet>

namespace tolvik {

namespace {

struct MeetingAppName
{
    const char* binary;
    const char* appName;
    const char* bundleId;
    bool browser;
};

// The macOS ids, so never-record keys and the backend's app names are the same on every desktop.
constexpr MeetingAppName kMeetingApps[] = {
    {"zoom", "Zoom", "us.zoom.xos", false},
    {"zoom.real", "Zoom", "us.zoom.xos", false},
    {"teams-for-linux", "Microsoft Teams", "com.microsoft.teams2", false},
    {"slack", "Slack", "com.tinyspeck.slackmacgap", false},
    {"google-chrome", "Google Chrome", "com.google.Chrome", true},
    {"google-chrome-stable", "Google Chrome", "com.google.Chrome", true},
    {"chrome", "Google Chrome", "com.google.Chrome", true},
    {"microsoft-edge", "Microsoft Edge", "com.microsoft.edgemac", true},
    {"msedge", "Microsoft Edge", "com.microsoft.edgemac", true},
    {"brave", "Brave Browser", "com.brave.Browser", true},
    {"brave-browser", "Brave Browser", "com.brave.Browser", true},
    {"chromium", "Chromium", "org.chromium.Chromium", true},
    {"chromium-browser", "Chromium", "org.chromium.Chromium", true},
    {"firefox", "Firefox", "org.mozilla.firefox", true},
    {"firefox-esr", "Firefox", "org.mozilla.firefox", true},
};

std::optional<KnownMeetingApp> meetingAppNamed(const QString& name)
{
    const QString base = QFileInfo(name.trimmed()).fileName().toLower();
    for (const MeetingAppName& app : kMeetingApps)
        if (base == QLatin1String(app.binary))
            return KnownMeetingApp{QString::fromLatin1(app.appName), QString::fromLatin1(app.bundleId), app.browser};
    return std::nullopt;
}

} // namespace

MeetingCallDetector::MeetingCallDetector(Parts parts)
    : _parts(std::move(parts))
{
    if (RecordingStreamWatch* watch = _parts.watch) {
        _watching = QObject::connect(watch, &RecordingStreamWatch::streamsChanged, watch,
                                     [this, watch] { setStreams(watch->streams()); });
        setStreams(watch->streams());
    }
}

MeetingCallDetector::~MeetingCallDetector()
{
    QObject::disconnect(_watching);
}

std::optional<KnownMeetingApp> MeetingCallDetector::knownApp(const RecordingStream& stream)
{
    if (!stream.processBinary.isEmpty())
        return meetingAppNamed(stream.processBinary);
    return meetingAppNamed(stream.appName);
}

void MeetingCallDetector::setStreams(const QList<RecordingStream>& streams)
{
    QSet<quint32> present;
    for (const RecordingStream& stream : streams) {
        present.insert(stream.index);
        if (!_streams.contains(stream.index))
            streamAppeared(stream);
    }
    for (auto it = _streams.begin(); it != _streams.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // Gone before anyone started it: the offer ends (a started one is the host's already).
        if (!it->offerId.isEmpty() && _parts.host)
            _parts.host->endOffer(it->offerId);
        it = _streams.erase(it);
    }
}

void MeetingCallDetector::streamAppeared(const RecordingStream& stream)
{
    Seen seen;
    const std::optional<KnownMeetingApp> app = knownApp(stream);
    if (app && _parts.host && _parts.host->enabled() && !_parts.host->neverRecords(app->bundleId)) {
        DetectedMeetingCall call{app->appName, app->bundleId, app->bundleId, {}, {}, stream.pid};
        bool offer = !app->browser;
        if (app->browser && !_parts.windowTitles) {
            _parts.host->noteBrowserNeedsAccessibility(app->appName);
        } else if (app->browser) {
            // Plain text in a title, never a pattern language: titles are other apps' text.
            const QStringList titles = _parts.windowTitles(stream.pid);
            for (const MeetingCallService& service : _parts.host->callServices()) {
                for (const QString& pattern : service.titlePatterns) {
                    for (const QString& title : titles) {
                        if (!offer && !pattern.isEmpty() && title.contains(pattern)) {
                            offer = true;
                            call.callType = QStringLiteral("web_meeting");
                        }
                    }
                }
            }
        }
        if (offer)
            seen.offerId = _parts.host->offerCall(call).value_or(QString());
    }
    _streams.insert(stream.index, seen);
}

} // namespace tolvik
