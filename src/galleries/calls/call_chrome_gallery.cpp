#include "galleries/calls/call_chrome_gallery.h"

#include "providers/meetings/transcript_view_rules.h"
#include "widgets/meetings/live_transcript_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/calls/call_page/call_fullscreen_controller.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_views.h"
#include "screens/calls/call_page.h"
#include "services/calls/call_session_registry.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_dock_reveal.h"

#include <QPainter>

namespace tolvik {

namespace {

const Instant kChromeGalleryNow = Instant::fromSeconds(1798588800); // 2026-12-30

class ChromeGalleryClock final : public Clock
{
public:
    Instant now() const override { return kChromeGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

// A still picture: no timer fires.
class ChromeGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

// The gallery's window stays as it is: the stage alone fills the page.
class ChromeGalleryWindow final : public CallFullscreenPlatform
{
public:
    QCoro::Task<bool> enter() override { co_return false; }
    QCoro::Task<void> leave() override { co_return; }
    void setSystemChanged(std::function<void(bool)>) override {}
    void dispose() override {}
};

ChatParticipant chromeGalleryPerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    return person;
}

RemoteParticipantState chromeGalleryRemote(const char* id, const char* name, bool muted, bool sharing = false)
{
    RemoteParticipantState remote;
    remote.identity = QString::fromLatin1(id);
    remote.userId = QString::fromLatin1(id);
    remote.displayName = QString::fromLatin1(name);
    remote.isAudioMuted = muted;
    remote.isScreenSharing = sharing;
    return remote;
}

enum class ChromeGalleryLook { stage, panelBeside, panelOver, fullscreen, transcriptBeside };

// A few lines of the call's live transcript, for the transcript panel beside the stage.
QWidget* chromeGalleryTranscript()
{
    auto* view = new LiveTranscriptView;
    view->setLive(true);
    const QList<LiveTranscriptLine> lines{
        {QStringLiteral("00:11:58"), QStringLiteral("Jo Berg"), QStringLiteral("The review build is on the staging box."),
         QStringLiteral("v1")},
        {QStringLiteral("00:12:09"), QStringLiteral("Sam Okafor"),
         QStringLiteral("Then we can walk through the new onboarding screens now."), QStringLiteral("v2")},
        {QStringLiteral("00:12:21"), QString(), QStringLiteral("Let's start with the empty states."), QStringLiteral("v3")},
    };
    const QMap<QString, SpeakerRename> renames;
    view->setRows(liveTranscriptRows(lines, renames, QStringLiteral("Mira Lind"), true),
                  transcriptText(liveCopyEntries(lines, renames)));
    return view;
}

} // namespace

CallChromeGallery::CallChromeGallery(QWidget* parent)
    : QWidget(parent)
    , _clock(std::make_unique<ChromeGalleryClock>())
    , _scheduler(std::make_unique<ChromeGalleryScheduler>())
    , _registry(std::make_unique<CallSessionRegistry>(*_clock))
{
    resize(1660, 1220);
    const QList<ChatParticipant> team{chromeGalleryPerson("user-mira", "Mira Lind"),
                                      chromeGalleryPerson("user-jo", "Jo Berg"),
                                      chromeGalleryPerson("user-ana", "Ana Costa"),
                                      chromeGalleryPerson("user-sam", "Sam Okafor")};
    const auto page = [this, &team](ChromeGalleryLook look, const QRect& at) {
        CallPageArgs args;
        args.callId = QStringLiteral("call_4f2a9c");
        args.chatRoom.id = QStringLiteral("room-design");
        args.chatRoom.name = QStringLiteral("Design review");
        args.participants = team;
        args.media = CallMediaCredentials{};
        CallPageDeps deps{*_clock, *_scheduler, *_registry};
        deps.userId = QStringLiteral("user-mira");
        deps.email = QStringLiteral("mira@harbour.example");
        auto state = std::make_unique<CallPageState>(args, std::move(deps));
        state->update([look](CallPageRecord& r) {
            r.localName = QStringLiteral("Mira Lind");
            r.joined = true;
            r.everConnected = true;
            r.callStatus = QStringLiteral("Connected");
            r.callStartedAt = kChromeGalleryNow.plusMillis(-(12 * 60 + 34) * 1000);
            r.durationText = QStringLiteral("12:34");
            r.remotes = {chromeGalleryRemote("user-jo", "Jo Berg", false, true),
                         chromeGalleryRemote("user-ana", "Ana Costa", true),
                         chromeGalleryRemote("user-sam", "Sam Okafor", false)};
            r.speakingIds = {QStringLiteral("user-sam")};
            r.localQuality = CallNetworkQuality::good;
            r.peopleOpen = look == ChromeGalleryLook::panelBeside || look == ChromeGalleryLook::panelOver;
            r.transcriptOpen = look == ChromeGalleryLook::transcriptBeside;
            if (r.transcriptOpen)
                r.sessionPk = QStringLiteral("pk-design-review");
        });
        if (look == ChromeGalleryLook::stage || look == ChromeGalleryLook::fullscreen)
            state->callViews().pinParticipant(QStringLiteral("user-jo"));
        CallPageState* held = state.get();
        auto* shown = new CallPage(std::move(state), *_scheduler, this);
        held->chromeViews().setFullscreenPlatform([] { return std::make_unique<ChromeGalleryWindow>(); });
        if (look == ChromeGalleryLook::transcriptBeside)
            shown->setTranscriptPanel([](const QString&, const std::optional<QString>&) { return chromeGalleryTranscript(); });
        shown->setGeometry(at);
        if (look == ChromeGalleryLook::fullscreen) {
            held->chromeViews().toggleFullscreen();
            shown->dockReveal().wake();
        }
    };
    page(ChromeGalleryLook::stage, QRect(16, 16, 1000, 600));
    page(ChromeGalleryLook::panelOver, QRect(1032, 16, 612, 600));
    page(ChromeGalleryLook::transcriptBeside, QRect(16, 632, 1000, 572));
    page(ChromeGalleryLook::fullscreen, QRect(1032, 632, 612, 572));
}

CallChromeGallery::~CallChromeGallery() = default;

void CallChromeGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Border));
}

} // namespace tolvik
