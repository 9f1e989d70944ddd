#include "galleries/rooms/room_visibility_gallery.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/draft_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/room_info/room_access/to_line.h"
#include "widgets/room_access/open_earlier_work_panel.h"
#include "screens/room_info/room_access/room_updates_default_switch.h"
#include "screens/room_info/room_access/room_visibility_picker.h"
#include "screens/room_info/room_access/room_visibility_setting.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* roomVisibilityGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink40));
    label->setPalette(palette);
    return label;
}

ChatRoom roomVisibilityGalleryRoom(const char* id, const char* name, RoomVisibility visibility)
{
    ChatRoom room = gallerySampleRoom(QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("t-acme"));
    room.visibility = visibility;
    return room;
}

User roomVisibilityGalleryUser(const char* id, const char* name, const char* standing, bool agent = false)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = QString::fromLatin1(name);
    user.email = QString::fromLatin1(id) + QStringLiteral("@acme.io");
    if (standing)
        user.standing = QString::fromLatin1(standing);
    if (agent)
        user.actorKind = QStringLiteral("agent");
    return user;
}

} // namespace

RoomVisibilityGallery::RoomVisibilityGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("room-visibility-gallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);
    // Nothing here reaches a backend: names, features and the signed-in user are fixed.
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
            workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>& team) {
                return OptionalTextNotifier::create(c, [team](Watch&) {
                    return team ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
                });
            }),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(
                    c, [](Watch&) { return FeaturePolicyDecision::open(); });
            })});
    if (look == QLatin1String("earlier_work"))
        buildEarlierWork();
    else if (look.startsWith(QLatin1String("to_line")))
        buildToLine(look.endsWith(QLatin1String("narrow")));
    else
        buildSettings();
}

RoomVisibilityGallery::~RoomVisibilityGallery() = default;

void RoomVisibilityGallery::buildSettings()
{
    resize(440, 620);
    ChatRoom open = roomVisibilityGalleryRoom("r-launch", "Launch", RoomVisibility::workspace);
    open.defaultListSection = ChatListSection::updates;
    ChatRoom thread = roomVisibilityGalleryRoom("r-thread", "Pricing", RoomVisibility::private_);
    thread.parentRoomId = open.id;
    ChatRoom members = roomVisibilityGalleryRoom("r-board", "Board", RoomVisibility::private_);
    _root->read(roomsNotifierProvider).setRooms({open, thread, members});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("Administrator"), this));
    column->addWidget(new RoomVisibilitySetting(*_state, open.id, true, this));
    column->addWidget(new RoomUpdatesDefaultSwitch(*_state, open.id, this));
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("Busy, after a refusal"), this));
    RoomVisibilityPicker::Config refused;
    refused.value = RoomVisibility::private_;
    refused.workspaceName = QStringLiteral("Acme");
    refused.busy = true;
    refused.errorText = QStringLiteral("Couldn't reach the server. Check your connection and try again.");
    column->addWidget(new RoomVisibilityPicker(refused, this));
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("A thread"), this));
    column->addWidget(new RoomVisibilitySetting(*_state, thread.id, true, this));
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("A member"), this));
    column->addWidget(new RoomVisibilitySetting(*_state, members.id, false, this));
    column->addStretch(1);
}

void RoomVisibilityGallery::buildEarlierWork()
{
    resize(520, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    RoomWork work;
    work.tasks = 1;
    work.documents = 2;
    work.ownSharing = 1;
    column->addWidget(new OpenEarlierWorkPanel(
        QStringLiteral("Acme"), work, [](bool) -> QCoro::Task<bool> { co_return false; }, this));
    column->addStretch(1);
}

void RoomVisibilityGallery::buildToLine(bool narrow)
{
    resize(narrow ? 380 : 720, 240);
    User guest = addressRecipient(QStringLiteral("lena@supplier.io"));
    const QList<User> recipients{roomVisibilityGalleryUser("u-ana", "Ana Lee", "member"), guest,
                                 roomVisibilityGalleryUser("u-gus", "Gus Holm", "guest"),
                                 roomVisibilityGalleryUser("seat-1", "Analyst", nullptr, true)};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("  Nobody yet"), this));
    ToLineConfig empty;
    empty.teamId = QStringLiteral("t-acme");
    empty.wide = !narrow;
    empty.onAdd = [](const User&) {};
    empty.onRemove = [](const QString&) {};
    column->addWidget(new ToLine(*_state, empty, this));
    column->addWidget(roomVisibilityGalleryCaption(QStringLiteral("  A member, an e-mail guest, a guest and an agent"), this));
    ToLineConfig chosen = empty;
    chosen.recipients = recipients;
    column->addWidget(new ToLine(*_state, chosen, this));
    column->addStretch(1);
}

} // namespace tolvik
