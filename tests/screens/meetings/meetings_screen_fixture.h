#pragma once

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/meetings/scheduled_call.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/state/state_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_clock.h"
#include "utils/time/local_zone.h"
#include "widgets/common/overlay_host.h"

#include <QHash>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {

// What the meetings screens read in these tests.
struct MeetingsTestInputs
{
    QList<ChatRoom> rooms;
    std::optional<ChatRoom> selected;
    std::optional<QString> viewer = QStringLiteral("me");
    std::optional<QString> workspace;
    bool smartScheduling = false;
    bool schedulingV2 = true;
    QHash<QString, QList<ChatParticipant>> participants;

    bool operator==(const MeetingsTestInputs&) const = default;
};

inline const Provider<ValueNotifier<MeetingsTestInputs>> meetingsTestInputsProvider{
    "meetingsTestInputsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<MeetingsTestInputs>>(); }};

inline ChatRoom meetingsTestRoom(const char* id, const char* name, qint64 lastAt = 0)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QString::fromUtf8(name);
    room.type = ChatRoomType::group;
    if (lastAt)
        room.lastMessageAt = Instant::fromSeconds(lastAt);
    return room;
}

inline ChatParticipant meetingsTestPerson(const char* id, const char* name, bool external = false)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromUtf8(name);
    if (external)
        person.membershipClass = QStringLiteral("external");
    return person;
}

inline ScheduledCall meetingsTestMeeting(const char* id, Instant start, const char* roomId = "r1")
{
    ScheduledCall meeting;
    meeting.id = QString::fromLatin1(id);
    meeting.title = QStringLiteral("Plan ") + meeting.id;
    meeting.chatRoomId = QString::fromLatin1(roomId);
    meeting.scheduledStart = start;
    meeting.createdBy = QStringLiteral("me");
    meeting.createdAt = start;
    meeting.updatedAt = start;
    return meeting;
}

// A window with an overlay host, a fake clock at 2024-05-01T10:00Z read in UTC, and the state the
// meetings screens read, each part set from the test's inputs.
class MeetingsScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setLocalTimeZoneForTesting(QTimeZone::utc());
        window = std::make_unique<QWidget>();
        overlays = new OverlayHost(window.get());
        window->resize(1000, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        scope.reset();
        QLocale::setDefault(QLocale::system());
        setLocalTimeZoneForTesting(QTimeZone());
    }

    StateContainer& state(MeetingsState initial = {})
    {
        if (scope)
            return *scope;
        auto from = [](auto field) {
            return [field](Watch& w) { return field(w.watch(meetingsTestInputsProvider)); };
        };
        test::FakeClock* fake = &clock;
        std::vector<ProviderOverride> overrides{
            chatRoomsProvider.overrideWith(from([](const MeetingsTestInputs& in) { return ChatRoomList(in.rooms); })),
            allRoomsProvider.overrideWith(from([](const MeetingsTestInputs& in) { return ChatRoomList(in.rooms); })),
            selectedChatProvider.overrideWith(from([](const MeetingsTestInputs& in) { return in.selected; })),
            signedInUserIdProvider.overrideWith(from([](const MeetingsTestInputs& in) { return in.viewer; })),
            activeWorkspaceTeamIdProvider.overrideWith(from([](const MeetingsTestInputs& in) { return in.workspace; })),
            chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                return ComputedNotifier<QList<ChatParticipant>>::create(
                    c, [id](Watch& w) { return w.watch(meetingsTestInputsProvider).participants.value(id); });
            }),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                    const MeetingsTestInputs& in = w.watch(meetingsTestInputsProvider);
                    bool on = true;
                    if (feature == AppFeature::smartScheduling)
                        on = in.smartScheduling;
                    else if (feature == AppFeature::meetingSchedulingV2)
                        on = in.schedulingV2;
                    return on ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                });
            }),
            meetingsProvider.overrideWith([fake, initial](StateContainer&) {
                return std::make_unique<MeetingsNotifier>(*fake, nullptr, std::nullopt, initial);
            }),
        };
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        return *scope;
    }
    void set(const std::function<void(MeetingsTestInputs&)>& edit)
    {
        MeetingsTestInputs next = root.read(meetingsTestInputsProvider).state();
        edit(next);
        root.read(meetingsTestInputsProvider).setState(next);
    }
    MeetingsNotifier& meetings() { return state().read(meetingsProvider); }
    Instant at(int hour, int minute) const { return Instant::fromSeconds(1714521600 + hour * 3600 + minute * 60); }

    test::FakeClock clock;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    QStringList notices;
};

} // namespace tolvik
