#pragma once

// The room screen over overridden chat providers: a selected room, its
// transcript and a node source that records what it is asked.

#include "screens/chat/chat_detail_screen.h"

#include "providers/chat/media/chat_media_account.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/chat/rooms/room_calls.h"
#include "screens/chat/room_composer.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What the room screen's providers read in these tests.
struct DetailTestInputs
{
    std::optional<ChatRoom> selected;
    MessageList messages;
    bool synced = true;
    ChatLoadState loadState = ChatLoadState::loadedNonEmpty;
    std::optional<QString> viewer = QStringLiteral("me");
    std::optional<QString> workspace;
    bool online = true;
    QList<ChatParticipant> participants;
    bool smartScheduling = false;

    bool operator==(const DetailTestInputs&) const = default;
};

inline const Provider<ValueNotifier<DetailTestInputs>> detailTestInputsProvider{
    "detailTestInputsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<DetailTestInputs>>(); }};

class RecordingNodeSource final : public ChatNodeSource
{
public:
    explicit RecordingNodeSource(bool primary) : _primary(primary) {}
    bool isPrimary() const override { return _primary; }
    QCoro::Task<void> send(QString text, MessageType, NodeSend values) override
    {
        sent.append(text);
        replyIds.append(values.replyToId.value_or(QString()));
        co_return;
    }
    QCoro::Task<void> replacePending(QString, QString, QString, qint64) override { co_return; }
    QCoro::Task<void> refresh() override
    {
        ++refreshes;
        co_return;
    }
    QCoro::Task<std::optional<bool>> loadOlder() override
    {
        ++olderPages;
        co_return onOlder ? onOlder() : std::optional<bool>(false);
    }

    QStringList sent;
    QStringList replyIds;
    int refreshes = 0;
    int olderPages = 0;
    // One older page; none: the history ends at once.
    std::function<std::optional<bool>()> onOlder;

private:
    bool _primary;
};

inline ChatRoom detailTestRoom(const char* id, std::optional<QString> teamId = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QStringLiteral("Room ") + room.id;
    room.type = ChatRoomType::group;
    room.teamId = std::move(teamId);
    return room;
}

inline ChatMessage detailTestMessage(const QString& roomId, int n, const char* sender = "bob")
{
    ChatMessage message;
    message.id = QStringLiteral("m%1").arg(n);
    message.roomId = roomId;
    message.senderId = QString::fromLatin1(sender);
    message.senderName = QStringLiteral("Bob");
    message.content = QStringLiteral("message %1").arg(n);
    message.createdAt = Instant::fromSeconds(1'717'000'000 + n * 60);
    return message;
}

class ChatDetailScreenTest : public ::testing::Test
{
protected:
    // The root has no account host, so what the screen saves (the chosen section among it) lands
    // in the process's preferences: each test starts from empty ones and leaves none behind.
    void SetUp() override
    {
        Preferences::resetForTesting();
        source = std::make_shared<RecordingNodeSource>(true);
        makeScope();
    }
    void TearDown() override
    {
        dropScreen();
        scope.reset();
        Preferences::resetForTesting();
    }

    void makeScope()
    {
        auto from = [](auto field) {
            return [field](Watch& w) { return field(w.watch(detailTestInputsProvider)); };
        };
        std::shared_ptr<ChatNodeSource> shared = source;
        std::vector<ProviderOverride> overrides{
                      selectedChatProvider.overrideWith(from([](const DetailTestInputs& in) { return in.selected; })),
                      chatMessagesProvider.overrideWith(from([](const DetailTestInputs& in) { return in.messages; })),
                      isChatSyncedProvider.overrideWith(from([](const DetailTestInputs& in) { return in.synced; })),
                      chatLoadStateProvider.overrideWith(from([](const DetailTestInputs& in) { return in.loadState; })),
                      chatViewerIdProvider.overrideWith(from([](const DetailTestInputs& in) { return in.viewer; })),
                      activeWorkspaceTeamIdProvider.overrideWith(
                          from([](const DetailTestInputs& in) { return in.workspace; })),
                      personalTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("personal"))),
                      isOnlineProvider.overrideWith(from([](const DetailTestInputs& in) { return in.online; })),
                      chatParticipantsProvider.overrideWith(
                          from([](const DetailTestInputs& in) { return in.participants; })),
                      chatNodeSourceProvider.overrideWith([shared](StateContainer&) {
                          return std::make_unique<ValueNotifier<std::shared_ptr<ChatNodeSource>>>(shared);
                      }),
                      chatNodeErrorProvider.inScope(),
                      featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
                          return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                              const bool on = feature != AppFeature::smartScheduling
                                              || w.watch(detailTestInputsProvider).smartScheduling;
                              return on ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                          });
                      }),
                  };
        // The screen's account, when a test gives one; none: signed out.
        if (AccountSession* session = signedIn) {
            overrides.push_back(accountSessionProvider.overrideWith(
                [session](StateContainer&) { return std::make_unique<AccountSessionNotifier>(session); }));
            // The holders over the account, made in the scope so they read its session.
            overrides.push_back(chatAccountCallsProvider.inScope());
            overrides.push_back(chatMediaAccountProvider.inScope());
        }
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }

    ChatDetailScreen& makeScreen()
    {
        ChatDetailEnv env;
        env.reportViewedRoom = [this](const std::optional<QString>& roomId) {
            viewed.append(roomId.value_or(QStringLiteral("<none>")));
        };
        env.lastReadMessageId = [this](QString roomId) -> QCoro::Task<std::optional<QString>> {
            lastReadAsked.append(roomId);
            co_return QStringLiteral("m2");
        };
        env.notice = [this](const QString& text, int) { notices.append(text); };
        // The composer keeps to itself: no presence or drafts of the window.
        env.composerDeps = MessageInputState::Deps{};
        env.calls = callPorts;
        screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
        screen->resize(700, 800);
        screen->show();
        test::drainEvents();
        return *screen;
    }
    void dropScreen()
    {
        if (!screen)
            return;
        RoomComposer* composer = screen->composer();
        test::pumpUntil([composer] { return composer->inputState()->drafts().loadsRunning() == 0; }, 2000);
        screen.reset();
        test::drainEvents();
    }
    void set(const std::function<void(DetailTestInputs&)>& change)
    {
        DetailTestInputs next = root.read(detailTestInputsProvider).state();
        change(next);
        root.read(detailTestInputsProvider).setState(next);
        test::drainEvents();
    }
    QString errorText() const
    {
        return screen->findChild<QLabel*>(QStringLiteral("messageAreaErrorText"))->text();
    }

    StateContainer root;
    AccountSession* signedIn = nullptr;
    std::unique_ptr<StateContainer> scope;
    std::shared_ptr<RecordingNodeSource> source;
    std::unique_ptr<ChatDetailScreen> screen;
    // The room's calls and meetings; none: the process's services.
    std::shared_ptr<const RoomCallPorts> callPorts;
    QStringList viewed;
    QStringList lastReadAsked;
    QStringList notices;
};

} // namespace tolvik
