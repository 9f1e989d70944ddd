#include "galleries/agents/assistant_home_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/room_info/room_info_panel.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "screens/assistant_home/assistant_wake_field.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatParticipant assistantHomeGallerySeat(const char* id, const char* name, bool agent)
{
    ChatParticipant participant;
    participant.id = QString::fromLatin1(id);
    participant.name = QString::fromUtf8(name);
    participant.accessLevel = QStringLiteral("participate");
    participant.membershipClass = QStringLiteral("internal");
    if (agent)
        participant.actorKind = QStringLiteral("agent");
    return participant;
}

} // namespace

// Everything the panel reads, on a private preferences file so no real account is touched.
struct AssistantHomeGallery::Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SessionManager> sessions;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    // Saves that never answer keep the "saving" look.
    Completer<Json> never;
};

AssistantHomeGallery::AssistantHomeGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("assistant-home-gallery-") + look);
    resize(420, 760);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    Fixture& f = *_fixture;
    f.prefs = std::make_unique<Preferences>(f.dir.filePath(QStringLiteral("prefs.json")));
    f.sessions = std::make_unique<SessionManager>(f.prefs.get());
    const bool failing = look == QLatin1String("failed");
    Completer<Json> never = f.never;
    const AssistantRenameCall rename{[failing, never](QString, QString) -> QCoro::Task<Json> {
        if (failing)
            throw RoomCommandException(409, QStringLiteral("That name is taken."));
        co_return co_await never.task();
    }};
    const AssistantWakeCall wake{[failing, never](QString, AgentWake) -> QCoro::Task<Json> {
        if (failing)
            throw RoomCommandException(503, QStringLiteral("The assistant service is busy."));
        co_return co_await never.task();
    }};
    const QList<ChatParticipant> roster = {assistantHomeGallerySeat("u-me", "Ann Lee", false),
                                           assistantHomeGallerySeat("a-1", "Pixel", true)};
    SessionManager* sessions = f.sessions.get();
    f.state = std::make_unique<StateContainer>(
        f.root,
        std::vector<ProviderOverride>{
            ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
            chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
            signedInUserNameProvider.overrideWithValue(std::optional<QString>(QStringLiteral("Ann"))),
            ownAssistantHomeIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("home-1"))),
            smartComposerEnabledProvider.overrideWithValue(true),
            gatewayConnectProvider.overrideWithValue(
                GatewayConnect{[](std::function<void()>) { return std::function<void()>([] {}); }}),
            assistantHomeEventsProvider.overrideWithValue(
                AssistantHomeEvents{[](std::function<void(int)>) { return std::function<void()>([] {}); }}),
            assistantRosterLabelsProvider.overrideWithValue(AssistantRosterLabels{}),
            assistantRenameCallProvider.overrideWithValue(rename),
            assistantWakeCallProvider.overrideWithValue(wake),
            ownAssistantProvider.overrideWith(
                [sessions](StateContainer& c) { return std::make_unique<OwnAssistantNotifier>(c, sessions); }),
            assistantWakeProvider.overrideWith(
                [sessions](StateContainer& c) { return std::make_unique<AssistantWakeNotifier>(c, sessions); }),
            ownAssistantDisplayNameProvider.inScope(),
            ownAssistantStoredNameProvider.inScope(),
            chatParticipantsByRoomProvider.overrideWith([roster](StateContainer& c, const QString&) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
            }),
        });

    OwnAssistantNotifier& own = f.state->read(ownAssistantProvider);
    own.observeActorId(QStringLiteral("a-1"));
    own.observeChosenName(QStringLiteral("a-1"), Json("Pixel"), own.generation());
    f.state->read(assistantWakeProvider).observe(QStringLiteral("a-1"),
                  AgentWake{QStringLiteral("invoices, payment dates"), QStringLiteral("stand-up chatter")}.toJson());
    if (look != QLatin1String("saved"))
        spawn(own.rename(QStringLiteral("Pixel Prime")), "gallery rename");

    ChatRoom room;
    room.id = QStringLiteral("home-1");
    room.type = ChatRoomType::assistant;
    room.name = QStringLiteral("Pixel");
    room.createdBy = QStringLiteral("u-me");
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    room.participantIds = {QStringLiteral("u-me"), QStringLiteral("a-1")};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    auto* title = new ThemedLabel(
        QStringLiteral("Contact info"),
        [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::title()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    title->setContentsMargins(16, 4, 16, 12);
    column->addWidget(title);
    column->addWidget(new RoomInfoPanel(*f.state, room, RoomInfoOptions{}, nullptr, this), 1);

    // The rules are edited the way a person would, so the editor shows what is being saved.
    if (look != QLatin1String("saved")) {
        if (auto* editor = static_cast<AssistantWakeEditor*>(findChild<QWidget*>(QStringLiteral("assistant-wake-editor")))) {
            editor->whenField()->setText(QStringLiteral("invoices, payment dates, the quarterly close"));
            editor->save();
        }
    }
}

AssistantHomeGallery::~AssistantHomeGallery() = default;

} // namespace tolvik
