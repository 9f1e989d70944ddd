#include "galleries/calls/call_card_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_row.h"
#include "widgets/calls/meeting_row_summary.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace tolvik {
namespace {

const Instant kCallCardGalleryNow = Instant::fromSeconds(1767258000); // 2026-01-01T09:00:00Z

class CallCardGalleryPage final : public QWidget
{
public:
    CallCardGalleryPage()
    {
        setObjectName(QStringLiteral("callCardGallery"));
        resize(640, 1400);
        new OverlayHost(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(6);

        CallRowInputs ringing = card("ringing", Json{{"invitee_ids", {"me"}}});
        ringing.live = live({"noor"}, QStringLiteral("ringing"));
        ringing.choice.ringsHere = true;
        add(column, ringing);
        CallRowInputs calling = card("calling", Json{{"invitee_ids", {"noor", "sam"}}}, "me");
        calling.live = live({}, QStringLiteral("ringing"));
        add(column, calling);
        CallRowInputs group = card("live", Json::object());
        group.live = live({"noor", "sam"});
        group.choice.groupRule = true;
        add(column, group);
        CallRowInputs joined = group;
        joined.message.id = QStringLiteral("joined");
        joined.live->viewerIn = true;
        joined.inThisCall = true;
        joined.choice.holdsThisCall = true;
        add(column, joined);
        CallRowInputs notes = card("notes", Json{{"call_status", "completed"}, {"analysis_status", "running"},
                                                  {"joined_ids", {"noor", "sam"}}});
        notes.message.callDuration = std::chrono::seconds(1520);
        add(column, notes);
        CallRowInputs ended = card("ended", Json{{"call_status", "completed"}, {"analysis_status", "no_audio"},
                                                  {"joined_ids", {"noor", "sam"}}});
        ended.message.callDuration = std::chrono::seconds(3725);
        add(column, ended);
        CallRowInputs missed = card("missed", Json{{"call_status", "completed"}, {"invitee_ids", {"me"}}});
        add(column, missed);
        CallRowInputs declined = card("declined", Json{{"call_status", "declined"}, {"invitee_ids", {"me"}}});
        add(column, declined);
        const std::string start = "2026-01-01T15:00:00Z";
        add(column, card("upcoming", Json{{"kind", "meeting"}, {"title", "Design review"}, {"scheduled_call_id", "sc1"},
                                          {"scheduled_start_at", start}, {"scheduled_end_at", "2026-01-01T15:30:00Z"},
                                          {"external_link", "https://zoom.us/j/1"}, {"service", "zoom"}}));
        add(column, card("starting", Json{{"kind", "meeting"}, {"title", "Stand-up"}, {"scheduled_call_id", "sc2"},
                                          {"scheduled_start_at", "2026-01-01T08:59:00Z"}}, "me"));
        add(column, card("cancelled", Json{{"kind", "meeting"}, {"title", "Retro"}, {"meeting_status", "cancelled"}}));

        column->addWidget(new MeetingRowSummary(
            MeetingRowSummaryInputs{QStringLiteral("Design review"), Instant::fromSeconds(1767279600),
                                    Instant::fromSeconds(1767281400), QStringLiteral("Zoom"), 3},
            this));
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    static CallRowInputs card(const char* id, Json metadata, const char* sender = "noor")
    {
        CallRowInputs in;
        in.message.id = QString::fromLatin1(id);
        in.message.senderId = QString::fromLatin1(sender);
        in.message.messageType = MessageType::call;
        in.message.roomId = QStringLiteral("gallery-room");
        in.message.createdAt = kCallCardGalleryNow;
        in.message.metadata = std::move(metadata);
        ChatRoom room;
        room.id = QStringLiteral("gallery-room");
        room.type = ChatRoomType::group;
        in.room = room;
        const char* people[][2] = {{"noor", "Noor Haddad"}, {"sam", "Sam Ortiz"}, {"me", "Alex Lind"}};
        for (const auto& person : people) {
            ChatParticipant participant;
            participant.id = QString::fromLatin1(person[0]);
            participant.name = QString::fromLatin1(person[1]);
            in.participants.append(participant);
        }
        in.viewerId = QStringLiteral("me");
        in.now = kCallCardGalleryNow;
        return in;
    }

    static CallRowLive live(QStringList others, QString status = QStringLiteral("ongoing"))
    {
        CallRowLive state;
        state.sessionId = QStringLiteral("s1");
        state.status = std::move(status);
        state.ended = false;
        state.active = state.status != QLatin1String("ringing");
        state.others = std::move(others);
        state.startedAt = kCallCardGalleryNow.plusMillis(-754000);
        return state;
    }

    void add(QVBoxLayout* column, CallRowInputs inputs) { column->addWidget(new CallRow(std::move(inputs), this)); }
};

} // namespace

std::unique_ptr<QWidget> createCallCardGallery()
{
    return std::make_unique<CallCardGalleryPage>();
}

} // namespace tolvik
