#include "galleries/calls/call_video_gallery.h"

#include "core/calls/call_roster.h"
#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_page.h"
#include "services/calls/call_session_registry.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_page_view.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tolvik {

namespace {

const Instant kVideoGalleryNow = Instant::fromSeconds(1798588800); // 2026-12-30

class VideoGalleryClock final : public Clock
{
public:
    Instant now() const override { return kVideoGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

class VideoGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

ChatParticipant videoGalleryPerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    return person;
}

// A camera's picture: a lit room and a head and shoulders in front of it.
QImage cameraFrame(QColor wall, QColor shirt)
{
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient room(0, 0, 640, 360);
    room.setColorAt(0, wall.lighter(130));
    room.setColorAt(1, wall.darker(140));
    painter.fillRect(image.rect(), room);
    QRadialGradient lamp(520, 60, 180);
    lamp.setColorAt(0, QColor(255, 240, 210, 150));
    lamp.setColorAt(1, QColor(255, 240, 210, 0));
    painter.fillRect(image.rect(), lamp);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shirt);
    painter.drawRoundedRect(QRectF(200, 250, 240, 160), 90, 90);
    painter.setBrush(QColor(224, 182, 150));
    painter.drawRect(QRectF(298, 200, 44, 60));
    painter.drawEllipse(QRectF(260, 90, 120, 140));
    painter.setBrush(QColor(70, 50, 40));
    painter.drawChord(QRectF(255, 80, 130, 110), 0, 180 * 16);
    return image;
}

// A shared screen: a document window with a title, a chart and lines of text.
QImage screenFrame()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor(236, 239, 243));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 1280, 44), QColor(52, 58, 70));
    painter.setPen(Qt::white);
    QFont title;
    title.setPixelSize(20);
    painter.setFont(title);
    painter.drawText(QRect(20, 0, 800, 44), Qt::AlignVCenter, QStringLiteral("Q1 launch plan"));
    painter.fillRect(QRect(60, 90, 1160, 680), Qt::white);
    QFont heading;
    heading.setPixelSize(40);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(QColor(30, 34, 40));
    painter.drawText(QRect(110, 120, 1000, 60), Qt::AlignVCenter, QStringLiteral("Launch timeline"));
    const QColor bars[] = {QColor(72, 125, 230), QColor(80, 180, 140), QColor(240, 170, 60), QColor(220, 90, 90)};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(110 + i * 150, 560 - (i + 2) * 60, 100, (i + 2) * 60), bars[i]);
    painter.setPen(QColor(120, 126, 136));
    for (int i = 0; i < 8; ++i)
        painter.fillRect(QRect(760, 230 + i * 50, 380 - (i % 3) * 60, 14), QColor(205, 210, 218));
    return image;
}

} // namespace

CallVideoGallery::CallVideoGallery(QWidget* parent)
    : QWidget(parent)
    , _clock(std::make_unique<VideoGalleryClock>())
    , _scheduler(std::make_unique<VideoGalleryScheduler>())
    , _registry(std::make_unique<CallSessionRegistry>(*_clock))
{
    resize(1480, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    // One source per identity and feed, as an engine would keep them.
    auto* jo = new CallVideoSource(QStringLiteral("user-jo"), false, this);
    auto* ana = new CallVideoSource(QStringLiteral("user-ana"), false, this);
    auto* anaScreen = new CallVideoSource(QStringLiteral("user-ana"), true, this);
    jo->setFrame(cameraFrame(QColor(96, 120, 150), QColor(40, 90, 160)));
    ana->setFrame(cameraFrame(QColor(150, 120, 96), QColor(170, 60, 80)));
    anaScreen->setFrame(screenFrame());
    _sources = {jo, ana, anaScreen};
    const CallVideoFor videoFor = [this](const CallPerson& person, CallFeedKind feed) -> CallVideoSource* {
        for (CallVideoSource* source : std::as_const(_sources)) {
            if (source->identity() == person.identity && source->screen() == (feed == CallFeedKind::screen))
                return source;
        }
        return nullptr;
    };

    for (const bool staged : {false, true}) {
        CallPageArgs args;
        args.callId = QStringLiteral("call_4f2a9c");
        args.chatRoom.id = QStringLiteral("room-design");
        args.chatRoom.name = QStringLiteral("Design review");
        args.participants = {videoGalleryPerson("user-mira", "Mira Lind"), videoGalleryPerson("user-jo", "Jo Berg"),
                             videoGalleryPerson("user-ana", "Ana Costa")};
        args.media = CallMediaCredentials{};
        CallPageDeps deps{*_clock, *_scheduler, *_registry};
        deps.userId = QStringLiteral("user-mira");
        auto state = std::make_shared<CallPageState>(args, std::move(deps));
        state->update([](CallPageRecord& r) {
            r.localName = QStringLiteral("Mira Lind");
            r.joined = true;
            r.everConnected = true;
            r.callStatus = QStringLiteral("Connected");
            r.callStartedAt = kVideoGalleryNow.plusMillis(-(4 * 60 + 12) * 1000);
            r.durationText = QStringLiteral("04:12");
            RemoteParticipantState joTile;
            joTile.identity = QStringLiteral("user-jo");
            joTile.userId = QStringLiteral("user-jo");
            joTile.displayName = QStringLiteral("Jo Berg");
            joTile.isVideoMuted = false;
            RemoteParticipantState anaTile = joTile;
            anaTile.identity = QStringLiteral("user-ana");
            anaTile.userId = QStringLiteral("user-ana");
            anaTile.displayName = QStringLiteral("Ana Costa");
            anaTile.isScreenSharing = true;
            anaTile.isAudioMuted = true;
            r.remotes = {joTile, anaTile};
            r.speakingIds = {QStringLiteral("user-jo")};
        });
        _states.append(state);
        CallPageShown shown = callPageShown(*state);
        if (staged)
            shown.layout = callCardLayoutInputs(state->roster(), QStringLiteral("user-ana"));
        auto* view = new CallPageView(this);
        view->cards()->setVideoFor(videoFor);
        view->setShown(std::move(shown));
        view->setDockInputs(callPageDock(*state, nullptr));
        row->addWidget(view);
    }
}

CallVideoGallery::~CallVideoGallery() = default;

void CallVideoGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Border));
}

} // namespace tolvik
