#include "galleries/calls/call_page_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_page.h"
#include "services/calls/call_session_registry.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_page_view.h"

#include <QGridLayout>
#include <QPainter>

namespace tolvik {

namespace {

const Instant kCallGalleryNow = Instant::fromSeconds(1798588800); // 2026-12-30

class CallGalleryClock final : public Clock
{
public:
    Instant now() const override { return kCallGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

// A still picture: no timer fires.
class CallGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

ChatParticipant galleryPerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    return person;
}

RemoteParticipantState galleryRemote(const char* id, const char* name, bool muted)
{
    RemoteParticipantState remote;
    remote.identity = QString::fromLatin1(id);
    remote.userId = QString::fromLatin1(id);
    remote.displayName = QString::fromLatin1(name);
    remote.isAudioMuted = muted;
    return remote;
}

} // namespace

CallPageGallery::CallPageGallery(QWidget* parent)
    : QWidget(parent)
    , _clock(std::make_unique<CallGalleryClock>())
    , _scheduler(std::make_unique<CallGalleryScheduler>())
    , _registry(std::make_unique<CallSessionRegistry>(*_clock))
{
    resize(1320, 920);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);

    const auto page = [this](bool outgoing, const QList<ChatParticipant>& people, const char* room,
                             const std::function<void(CallPageRecord&)>& change) {
        CallPageArgs args;
        args.callId = outgoing ? QString() : QStringLiteral("call_4f2a9c");
        args.chatRoom.id = QStringLiteral("room-design");
        args.chatRoom.name = QString::fromLatin1(room);
        args.participants = people;
        args.isOutgoingCall = outgoing;
        if (!outgoing)
            args.media = CallMediaCredentials{};
        CallPageDeps deps{*_clock, *_scheduler, *_registry};
        deps.userId = QStringLiteral("user-mira");
        deps.email = QStringLiteral("mira@harbour.example");
        auto state = std::make_shared<CallPageState>(args, std::move(deps));
        state->update([](CallPageRecord& r) { r.localName = QStringLiteral("Mira Lind"); });
        if (outgoing)
            state->update([](CallPageRecord& r) { r.outgoingRinging = true; });
        state->update(change);
        _states.append(state);
        auto* view = new CallPageView(this);
        view->setShown(callPageShown(*state));
        view->setDockInputs(callPageDock(*state, nullptr));
        return view;
    };

    const QList<ChatParticipant> direct{galleryPerson("user-mira", "Mira Lind"), galleryPerson("user-jo", "Jo Berg")};
    grid->addWidget(page(true, direct, "Jo Berg",
                         [](CallPageRecord& r) {
                             r.connecting = true;
                             r.callStatus = QStringLiteral("Connecting...");
                         }),
                    0, 0);
    const QList<ChatParticipant> team{galleryPerson("user-mira", "Mira Lind"), galleryPerson("user-jo", "Jo Berg"),
                                      galleryPerson("user-ana", "Ana Costa")};
    grid->addWidget(page(false, team, "Design review",
                         [](CallPageRecord& r) {
                             r.joined = true;
                             r.everConnected = true;
                             r.callStatus = QStringLiteral("Connected");
                             r.callStartedAt = kCallGalleryNow.plusMillis(-(12 * 60 + 34) * 1000);
                             r.durationText = QStringLiteral("12:34");
                             r.remotes = {galleryRemote("user-jo", "Jo Berg", false),
                                          galleryRemote("user-ana", "Ana Costa", true)};
                             r.speakingIds = {QStringLiteral("user-jo")};
                             // The status line with a measured quality and a screen being shared.
                             r.localQuality = CallNetworkQuality::good;
                             r.screenSharing = true;
                         }),
                    0, 1);
    grid->addWidget(page(true, direct, "Jo Berg",
                         [](CallPageRecord& r) {
                             CallOutcome outcome;
                             outcome.type = CallOutcomeType::noAnswer;
                             outcome.name = QStringLiteral("Jo Berg");
                             r.outcome = outcome;
                             r.outgoingRinging = false;
                         }),
                    1, 0);
    grid->addWidget(page(false, team, "Design review", [](CallPageRecord& r) { r.ended = true; }), 1, 1);
}

CallPageGallery::~CallPageGallery() = default;

void CallPageGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Border));
}

} // namespace tolvik
