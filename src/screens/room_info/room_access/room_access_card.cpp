#include "screens/room_info/room_access/room_access_card.h"

#include "core/chat/room_title_text.h"
#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "models/room_access/room_access_rules.h"
#include "providers/presence/presence_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_card.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/mail/also_email_toggle.h"
#include "screens/room_info/suggested_people_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"

#include <QEvent>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kRoomAccessMessageGlyph = 0xE116; // message-circle

[[noreturn]] void roomAccessRefuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

void roomAccessCouldNotOpen(QWidget* card)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(card))
        host->show(SnackBarRequest{QStringLiteral("Could not open chat"), QString(), {}, 4000});
}

// What the card refuses to add before anything is sent.
void roomAccessCheckAdd(const QString& id, AccessLevel level, bool guest)
{
    if (id.startsWith(QLatin1String("identity:")))
        roomAccessRefuse(QStringLiteral("That address already reaches this room"));
    if (id.startsWith(QLatin1String("email:")) && level != AccessLevel::Member)
        roomAccessRefuse(QStringLiteral("An address is reached by email, not seated. Add it as a guest."));
    if (guest && level == AccessLevel::Manager)
        roomAccessRefuse(QStringLiteral("A guest can't manage a room. Add them as a guest."));
}

// Shown only while the pointer is over the access row it sits in.
class RoomAccessHoverReveal final : public QObject
{
public:
    explicit RoomAccessHoverReveal(QWidget* target) : QObject(target), _target(target)
    {
        QSizePolicy policy = target->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        target->setSizePolicy(policy);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _target && event->type() == QEvent::ParentChange) {
            if (_row)
                _row->removeEventFilter(this);
            _row = nullptr;
            for (QWidget* up = _target->parentWidget(); up; up = up->parentWidget()) {
                if (auto* tile = qobject_cast<AccessRowTile*>(up)) {
                    _row = tile;
                    tile->installEventFilter(this);
                    _target->setVisible(tile->underMouse());
                    break;
                }
            }
        } else if (watched == _row && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
            _target->setVisible(event->type() == QEvent::Enter);
        }
        return false;
    }

private:
    QWidget* _target;
    QPointer<QWidget> _row;
};

} // namespace

QWidget* makeBotSessionsNote(QWidget* parent)
{
    auto* note = accessInkText(QStringLiteral("Agents here keep what they worked on before, so their answers to "
                                              "people you add may draw on that earlier work."),
                               10, 400, InkStep::ink50, parent, 3);
    note->setObjectName(QStringLiteral("room-access-bot-sessions"));
    return note;
}

RoomAccessCard::RoomAccessCard(StateContainer& state, RoomAccessCardConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("room-access-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _card = new AccessCard(AccessCardConfig{}, this);
    column->addWidget(_card);
    listen(state.read(chatParticipantsByRoomProvider(_config.room.id)), this,
           [this](const QList<ChatParticipant>&) { rebuild(); });
    rebuild();
}

RoomAccessCard::~RoomAccessCard() = default;

void RoomAccessCard::setConfig(RoomAccessCardConfig config)
{
    _config = std::move(config);
    rebuild();
}

RoomAudienceCalls RoomAccessCard::mail() const
{
    return _config.mail ? _config.mail->over(_state.data()) : RoomAudienceCalls(_state.data());
}

QList<ChatParticipant> RoomAccessCard::participants() const
{
    if (!_state)
        return {};
    return _state->read(chatParticipantsByRoomProvider(_config.room.id)).state();
}

bool RoomAccessCard::canManage() const
{
    return roomViewerManages(_config.room, _config.audience);
}

bool RoomAccessCard::mayAdd() const
{
    return roomViewerMayAdd(_config.room, _config.audience, _config.viewerId, participants());
}

bool RoomAccessCard::offersHistory() const
{
    if (!_state || !_config.audience.canAdminister)
        return false;
    return _state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible;
}

bool RoomAccessCard::isGuestCandidate(const QString& id) const
{
    const auto found = _foundPeople.constFind(id);
    if (found != _foundPeople.constEnd()
        && (found->standing == QLatin1String("guest") || found->standing == QLatin1String("outside")))
        return true;
    return _heldGuests.contains(id);
}

bool RoomAccessCard::isFoundAgent(const QString& id) const
{
    const auto found = _foundPeople.constFind(id);
    return found != _foundPeople.constEnd() && found->isAgent();
}

void RoomAccessCard::rebuild()
{
    const QList<ChatParticipant> people = participants();
    const bool manages = canManage();
    const QList<AccessRow> rows =
        roomAccessRows(_config.audience, manages, _config.room.createdBy, _config.viewerId, people);

    AccessCardConfig card;
    const QString title = roomTitleText(_config.room.name, QStringLiteral("this conversation"));
    card.title = title;
    card.subjectName = title;
    card.subtitle = QStringLiteral("Invite only");
    card.addLabel = QStringLiteral("Add people, groups or agents");
    card.sections = roomAccessSections(rows, roomGuestRowIds(_config.audience, people));
    card.levelOptions = manages ? roomManagingLevels() : roomNonManagingLevels();
    card.canAdd = roomViewerMayAdd(_config.room, _config.audience, _config.viewerId, people);
    card.emptyView = [] {
        auto* text = accessInkText(QStringLiteral("Can't load who has access right now."), 12, 400, InkStep::ink40);
        text->setObjectName(QStringLiteral("room-access-empty"));
        text->setContentsMargins(8, 8, 8, 8);
        return static_cast<QWidget*>(text);
    };
    QPointer<RoomAccessCard> self(this);
    if (card.canAdd && _state) {
        QPointer<StateContainer> state = _state;
        const QString roomId = _config.room.id;
        card.suggested = [state, roomId, self]() -> QWidget* {
            if (!state)
                return new QWidget;
            SuggestedPeopleSection::Config section;
            section.roomId = roomId;
            section.padding = QMargins(0, 16, 0, 0);
            section.onAdded = [self] {
                if (self && self->_config.onRefresh)
                    spawn(self->_config.onRefresh(), "room access suggestion added");
            };
            return new SuggestedPeopleSection(*state, std::move(section));
        };
    }
    bindAccessCardOperations(card, self);
    card.removeConfirmation = [self](const AccessRow& row) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return self->removeConfirmation(row);
    };
    card.addControls = [self](const QList<AccessCandidate>& listed) -> QWidget* {
        return self ? self->addControls(listed) : nullptr;
    };
    card.trailingFor = [self](const AccessRow& row) -> QWidget* { return self ? self->trailingFor(row) : nullptr; };
    card.presence = _state ? &_state->read(userStatusesProvider) : nullptr;
    _card->setConfig(std::move(card));
}

QWidget* RoomAccessCard::trailingFor(const AccessRow& row)
{
    const QSet<QString> guestIds = roomGuestRowIds(_config.audience, participants());
    for (const AudienceMember& member : _config.audience.members) {
        if (member.userId != row.id || !member.isExternal)
            continue;
        if (_config.room.type == ChatRoomType::embed || !_config.canMakeInternal || !_config.canMakeInternal(member))
            return nullptr;
        auto* button = new SmallButton(QStringLiteral("Make internal"), SmallButtonTone::ghost);
        button->setObjectName(QStringLiteral("room-access-make-internal-") + row.id);
        button->setInteractionEnabled(!_config.makingInternalId);
        QPointer<RoomAccessCard> self(this);
        connect(button, &SmallButton::tapped, this, [self, member] {
            if (self && self->_config.onMakeInternal && !self->_config.makingInternalId)
                self->_config.onMakeInternal(member);
        });
        return button;
    }
    if (!row.userId || row.isYou || guestIds.contains(row.id))
        return nullptr;
    const QString userId = *row.userId;
    auto* button = new AppIconButton(kRoomAccessMessageGlyph, QStringLiteral("Message ") + row.name);
    button->setObjectName(QStringLiteral("room-access-message-") + userId);
    button->setInteractionEnabled(!_messagingId);
    new RoomAccessHoverReveal(button);
    button->setVisible(false);
    QPointer<RoomAccessCard> self(this);
    connect(button, &AppInteraction::tapped, this, [self, userId] {
        if (self)
            spawn(self->message(userId), "room access message");
    });
    return button;
}

QCoro::Task<void> RoomAccessCard::message(QString userId)
{
    if (_messagingId || !_state)
        co_return;
    _messagingId = userId;
    rebuild();
    QPointer<RoomAccessCard> self(this);
    ChatNotifier& chat = _state->read(chatProvider);
    ConversationStarts::DirectChatOptions options;
    options.serverFirst = true;
    std::optional<ChatRoom> opened;
    bool failed = false;
    try {
        opened = co_await chat.actions().conversations().findOrCreateDirectChat(userId, options);
    } catch (...) {
        failed = true; // told below when the card is still shown
    }
    if (!self)
        co_return;
    if (opened) {
        if (self->_config.openRoom)
            self->_config.openRoom(opened->id);
        if (self->_config.closePanel)
            self->_config.closePanel();
    }
    if (!self)
        co_return;
    if (failed)
        roomAccessCouldNotOpen(self);
    self->_messagingId.reset();
    self->rebuild();
}

QList<AccessCandidate> RoomAccessCard::heldPeople()
{
    _heldGuests.clear();
    if (!_state)
        return {};
    const std::optional<QString> active = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!active || _config.room.teamId != active)
        return {};
    const QList<TeamMember> people = _state->read(workspacePeopleProvider).state();
    for (const TeamMember& member : people) {
        if (member.role == TeamMemberRole::guest && member.userId != _config.viewerId)
            _heldGuests.insert(member.userId);
    }
    return roomWorkspaceCandidates(people, _config.viewerId);
}

QCoro::Task<QList<AccessCandidate>> RoomAccessCard::candidates(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return heldPeople();
    if (!_state)
        co_return QList<AccessCandidate>{};
    const std::optional<QString> teamId = _config.room.teamId;
    const std::optional<QString> workspace = _state->read(workspaceNameProvider(teamId)).state();
    const QList<AudienceIdentity> identities = _config.audience.identities;
    if (trimmed.size() < 2)
        co_return roomAccessCandidates({}, trimmed, identities, workspace);
    const std::shared_ptr<const RosterSearchFunction> search = _state->read(workspaceRosterSearchProvider).state().function;
    QList<User> users;
    if (search && *search) {
        QPointer<RoomAccessCard> self(this);
        users = co_await (*search)(trimmed, teamId);
        if (!self)
            co_return QList<AccessCandidate>{};
        for (const User& user : users)
            self->_foundPeople.insert(user.id, user);
    }
    co_return roomAccessCandidates(users, trimmed, identities, workspace);
}

QCoro::Task<void> RoomAccessCard::add(AccessCandidate candidate, AccessLevel level)
{
    const QString roomId = _config.room.id;
    const QString id = candidate.id;
    const bool address = id.startsWith(QLatin1String("email:"));
    const bool guest = !address && isGuestCandidate(id);
    roomAccessCheckAdd(id, level, guest); // refusals send nothing
    QPointer<RoomAccessCard> self(this);
    QPointer<StateContainer> state = _state;
    const RoomAudienceCalls service = mail();
    const QStringList ids{id};
    if (address) {
        GuestSeating seating;
        seating.emails = QStringList{id.mid(6)};
        co_await service.addGuests(roomId, seating);
        if (state)
            state->read(chatProvider).actions().roomCommands().markRoomExternal(roomId, true);
    } else if (guest) {
        const bool alsoEmail = _alsoEmail;
        GuestSeating seating;
        seating.userIds = ids;
        if (alsoEmail)
            seating.emailUserIds = ids;
        seating.addToEmailThread = alsoEmail;
        seating.level = roomAccessWire(level);
        co_await service.addGuests(roomId, seating);
        if (state)
            state->read(chatProvider).actions().roomCommands().markRoomExternal(roomId, alsoEmail);
        if (self)
            self->_alsoEmail = false;
    } else if (isFoundAgent(id)) {
        if (!state)
            co_return;
        co_await state->read(chatProvider).actions().roomCommands().addMemberToGroup(roomId, id);
    } else {
        const bool share = offersHistory() && _shareHistory;
        const std::optional<QString> wire = roomAccessWire(level);
        co_await service.addInternalMembers(roomId, ids, wire, share);
    }
    if (!self)
        co_return;
    co_await self->refreshAfterChange();
}

QCoro::Task<void> RoomAccessCard::refreshAfterChange()
{
    if (_state)
        spawn(_state->read(chatProvider).rosters().refreshParticipantsForChat(_config.room.id),
              "room access participants");
    const auto refresh = _config.onRefresh;
    if (refresh)
        co_await refresh();
}

QCoro::Task<void> RoomAccessCard::setLevel(AccessRow row, AccessLevel level)
{
    if (level == row.level || !_state)
        co_return;
    co_await _state->read(chatProvider).actions().roomCommands().setMemberAccessLevel(_config.room.id, row.id,
                                                                              roomAccessWire(level));
}

QString RoomAccessCard::removeConfirmation(const AccessRow& row) const
{
    if (row.id.startsWith(QLatin1String("identity:"))) {
        const QString identityId = row.id.mid(9);
        QString address = row.name;
        for (const AudienceIdentity& identity : _config.audience.identities) {
            if (identity.identityId == identityId)
                address = identity.address;
        }
        return QStringLiteral("This room's email stops going to ") + address
               + QStringLiteral(". What they already sent stays.");
    }
    return row.name + QStringLiteral(" stops receiving this conversation's messages.");
}

QCoro::Task<void> RoomAccessCard::remove(AccessRow row)
{
    const QString roomId = _config.room.id;
    QPointer<RoomAccessCard> self(this);
    if (row.id.startsWith(QLatin1String("identity:"))) {
        co_await mail().removeGuestIdentity(roomId, row.id.mid(9));
    } else {
        if (!_state)
            co_return;
        co_await _state->read(chatProvider).actions().roomCommands().removeMemberFromGroup(roomId, row.id);
    }
    if (!self)
        co_return;
    const auto refresh = self->_config.onRefresh;
    if (refresh)
        co_await refresh();
}

QWidget* RoomAccessCard::addControls(const QList<AccessCandidate>& listed)
{
    bool internalPerson = false;
    bool guest = false;
    for (const AccessCandidate& candidate : listed) {
        const bool address = candidate.id.startsWith(QLatin1String("email:"))
                             || candidate.id.startsWith(QLatin1String("identity:"));
        const bool isGuest = isGuestCandidate(candidate.id);
        guest = guest || isGuest;
        internalPerson = internalPerson || (!address && !isGuest && !isFoundAgent(candidate.id));
    }
    const bool history = offersHistory() && internalPerson;
    const bool bots = _config.audience.botSessions;
    if (!history && !guest && !bots)
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("room-access-add-controls"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (bots)
        column->addWidget(makeBotSessionsNote(box));
    QPointer<RoomAccessCard> self(this);
    // The toggles ask; the card keeps the values.
    if (history) {
        auto shown = std::make_shared<QPointer<AlsoEmailToggle>>();
        auto* toggle = new ShareHistoryToggle(
            _shareHistory,
            [self, shown](bool on) {
                if (self)
                    self->_shareHistory = on;
                if (*shown)
                    (*shown)->setValue(on);
            },
            box);
        *shown = toggle;
        toggle->setObjectName(QStringLiteral("room-access-share-history"));
        column->addWidget(toggle);
    }
    if (guest) {
        auto shown = std::make_shared<QPointer<AlsoEmailToggle>>();
        auto* toggle = new AlsoEmailToggle(
            _alsoEmail,
            [self, shown](bool on) {
                if (self)
                    self->_alsoEmail = on;
                if (*shown)
                    (*shown)->setValue(on);
            },
            QStringLiteral("External messages reach guests by email as well as in the app."),
            AlsoEmailToggle::captionLabel(QStringLiteral("Also add as email recipient")), box);
        *shown = toggle;
        toggle->setObjectName(QStringLiteral("room-access-also-email"));
        column->addWidget(toggle);
    }
    return box;
}

} // namespace tolvik
