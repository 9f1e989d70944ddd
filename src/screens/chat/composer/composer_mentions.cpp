#include "screens/chat/composer/composer_mentions.h"

#include "screens/chat/after_next_paint.h"

#include "core/chat/entity_mention.h"
#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/composer/mention_scope.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/chat/composer/room_attach_sources.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "providers/search/mention_search.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "models/mentions/mention_picker_rows.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/chat/composer/message_edit_field.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

namespace tolvik {

ComposerMentionContext ComposerMentionContext::forWindow(StateContainer& state)
{
    StateContainer* s = &state;
    ComposerMentionContext context;
    context.room = [s] { return s->read(selectedChatProvider).state(); };
    context.participants = [s] { return s->read(chatParticipantsProvider).state(); };
    context.userId = [s] { return s->read(chatViewerIdProvider).state(); };
    context.workspaceId = [s] { return s->read(activeWorkspaceTeamIdProvider).state(); };
    context.groups = [s] { return s->read(subTeamsProvider).state().teams; };
    context.ownAssistant = [s] { return s->read(ownAssistantParticipantProvider).state(); };
    context.observeOwnAssistant = [s](QString actorId, QString agentType) {
        s->read(ownAssistantProvider).observeActorId(actorId, agentType);
    };
    context.cachedName = [s](const QString& id) -> std::optional<QString> {
        if (const std::optional<User> user = s->read(userCacheProvider).state().find(id))
            return user->displayName;
        return std::nullopt;
    };
    // The selected room's tasks and documents, read as the window's account; `s` is read before
    // the wait only.
    context.loadEntities = [s, load = mentionableEntitiesLoader(state)]() -> QCoro::Task<QList<Entity>> {
        const std::optional<ChatRoom> room = s->read(selectedChatProvider).state();
        if (!room)
            co_return QList<Entity>{};
        co_return co_await load(room->id, {});
    };
    context.makeSearch = [window = QPointer<StateContainer>(s)]() -> std::unique_ptr<MentionSearch> {
        return window ? MentionSearch::forWindow(*window) : nullptr;
    };
    return context;
}

namespace {

// The editor of a sent message drives the same picker over its own field,
// telling it the query and passing its keys.
class EditFieldMentions final : public FieldMentionPicker
{
public:
    EditFieldMentions(MessageEditField& editor, ComposerMentionContext context)
    {
        ComposerMentions::Host host;
        host.field = editor.field();
        host.anchor = &editor;
        host.followsText = false;
        _mentions = new ComposerMentions(std::move(host), std::move(context), &editor);
    }

    void setQuery(const std::optional<QString>& query) override
    {
        if (_mentions)
            _mentions->setQuery(query);
    }
    bool isShown() const override { return _mentions && _mentions->picker(); }
    bool handleKey(QKeyEvent& key) override { return _mentions && _mentions->handleKey(key); }
    void hide() override { setQuery(std::nullopt); }
    const QList<MentionRow>* shownRows() const override
    {
        return _mentions && _mentions->picker() ? &_mentions->picker()->rows() : nullptr;
    }

private:
    QPointer<ComposerMentions> _mentions; // a child of the editor
};

} // namespace

std::unique_ptr<FieldMentionPicker> makeEditFieldMentions(MessageEditField& editor, ComposerMentionContext context)
{
    return std::make_unique<EditFieldMentions>(editor, std::move(context));
}

ComposerMentions::ComposerMentions(Host host, ComposerMentionContext context, QObject* parent)
    : QObject(parent ? parent : host.field.data()), _host(std::move(host)), _context(std::move(context))
{
    if (_host.followsText) {
        if (auto* atoms = qobject_cast<AtomTextEdit*>(_host.field))
            connect(atoms, &AtomTextEdit::rawTextChanged, this, &ComposerMentions::onTextChanged);
        else if (_host.field)
            connect(_host.field, &QTextEdit::textChanged, this, &ComposerMentions::onTextChanged);
    }
    QPointer<ComposerMentions> self(this);
    // After the host's first frame.
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(self->loadMentionableEntities(), "mentionable entities");
    });
}

ComposerMentions* ComposerMentions::forComposer(MessageInput& input, ComposerMentionContext context)
{
    Host host;
    host.field = input.field();
    // The card stands on the composer's box.
    host.anchor = input.findChild<QWidget*>(QStringLiteral("composerShell"));
    MessageInputState* state = &input.state();
    host.onPickedPerson = [state](const ChatParticipant& person) { state->mentions().addSeatMention(person); };
    auto* mentions = new ComposerMentions(std::move(host), std::move(context), &input);
    QPointer<ComposerMentions> self(mentions);
    // Another room's tasks and documents once the composer moves there.
    connect(state, &MessageInputState::changed, mentions, [self, state] {
        if (self)
            self->openRoomChanged(state->currentChatId());
    });
    input.setMentionPickerKeys([self](QKeyEvent& key) { return self && self->handleKey(key); });
    return mentions;
}

void ComposerMentions::openRoomChanged(const std::optional<QString>& roomId)
{
    if (roomId == _entitiesRoom)
        return;
    _entitiesRoom = roomId;
    // Never the room left's: what was read for this one, or nothing until it is read.
    const std::optional<EntitiesRead> read = roomId ? _entitiesByRoom.get(*roomId) : std::nullopt;
    _allEntities = read ? read->entities : QList<Entity>{};
    _shownEntities = _allEntities;
    if (_mentionQuery && !_mentionQuery->trimmed().isEmpty())
        handleEntitySearch(*_mentionQuery);
    if (_picker)
        rebuild();
    if (read && *read->fresh)
        return;
    // Read once the window has painted this room: the room's first frame does not wait on it. The
    // window, not the field: a field that shows the same as in the room before does not repaint.
    QPointer<ComposerMentions> self(this);
    auto load = [self, roomId] {
        if (self && self->_entitiesRoom == roomId)
            spawn(self->loadMentionableEntities(), "mentionable entities");
    };
    if (_host.field)
        runAfterNextPaint(_host.field->window(), std::move(load));
    else
        load();
}

TimerHandle ComposerMentions::later(qint64 ms, std::function<void()> run)
{
    return Scheduler::instance().singleShot(ms, std::move(run));
}

bool ComposerMentions::handleKey(QKeyEvent& key)
{
    if (!_picker)
        return false;
    QPointer<ComposerMentions> self(this);
    return handleMentionPickerKey(key, _picker, [self] {
        if (self)
            self->hidePicker();
    });
}

void ComposerMentions::setQuery(const std::optional<QString>& query)
{
    if (query)
        showPicker(*query);
    else
        hidePicker();
}

ComposerMentions::~ComposerMentions()
{
    _entityTimer.cancel();
    if (_picker)
        delete _picker.data();
    if (_search)
        _search->dispose();
}

MentionsOverlay* ComposerMentions::picker() const
{
    return _picker.data();
}

void ComposerMentions::onTextChanged()
{
    if (_writing)
        return;
    QTextEdit* field = _host.field;
    if (!field)
        return;
    auto* atoms = qobject_cast<AtomTextEdit*>(field);
    const QString text = atoms ? atoms->rawText() : field->toPlainText();
    const int position = field->textCursor().position();
    const qsizetype cursor = atoms ? atoms->rawOffsetOf(position) : position;
    const std::optional<QString> query = mentionPickerQueryAt(text, cursor, _picker ? &_picker->rows() : nullptr);
    if (query)
        showPicker(*query);
    else
        hidePicker();
}

bool ComposerMentions::isMailRoom() const
{
    const std::optional<ChatRoom> room = _context.room ? _context.room() : std::nullopt;
    return room && (room->type == ChatRoomType::mail || room->mailAggregationType);
}

void ComposerMentions::showPicker(const QString& query)
{
    _mentionQuery = query;
    spawn(loadMentionableEntities(), "mentionable entities");
    handleEntitySearch(query);
    if (!_search && _context.makeSearch) {
        // Made on first use: most composers never mention anyone.
        _search = _context.makeSearch();
        if (_search)
            connect(_search.get(), &MentionSearch::stateChanged, this, &ComposerMentions::onSearchChanged);
    }
    if (_search && isMailRoom())
        _search->clear();
    else if (_search)
        _search->update(query, mentionSearchRoomId(), _context.workspaceId ? _context.workspaceId() : std::nullopt);
    if (!_picker) {
        const std::optional<ChatRoom> room = _context.room ? _context.room() : std::nullopt;
        const bool direct = room && room->type == ChatRoomType::direct;
        _members = mentionableParticipants(_context.userId ? _context.userId() : std::nullopt, direct,
                                           _context.participants ? _context.participants() : QList<ChatParticipant>());
        QPointer<ComposerMentions> self(this);
        _picker = new MentionsOverlay;
        _picker->setNonMembersOffered(true);
        const auto person = [self](const ChatParticipant& p) {
            if (self)
                self->insertActorMention(p);
        };
        connect(_picker, &MentionsOverlay::participantChosen, this, person);
        connect(_picker, &MentionsOverlay::nonMemberChosen, this, person);
        connect(_picker, &MentionsOverlay::entityChosen, this, [self](const Entity& e) {
            if (self)
                self->insertMention(EntityMentionParser::buildMentionString(e.type, e.id, e.title), true);
        });
        connect(_picker, &MentionsOverlay::broadcastChosen, this, [self](BroadcastMention b) {
            if (self)
                self->insertMention(b == BroadcastMention::everyone ? QStringLiteral("@[everyone:everyone:everyone]")
                                                                    : QStringLiteral("@[here:here:here]"),
                                    true);
        });
        connect(_picker, &MentionsOverlay::groupChosen, this, [self](const Team& group) {
            if (self)
                self->insertMention(groupMentionToken(group.id, group.name), true);
        });
        rebuild();
        _picker->followField(_host.anchor ? _host.anchor.data() : _host.field.data());
        return;
    }
    rebuild();
}

void ComposerMentions::rebuild()
{
    if (!_picker)
        return;
    MentionPickerInputs in;
    in.participants = _members;
    // Names as the user cache has them now.
    if (_context.cachedName)
        for (ChatParticipant& member : in.participants)
            if (const std::optional<QString> name = _context.cachedName(member.id); name && !name->isEmpty())
                member.name = *name;
    in.entities = _shownEntities;
    in.query = _mentionQuery.value_or(QString());
    in.phoneLayout = _host.field && _host.field->window()->width() <= kPhoneWidth;
    in.broadcastAllowed = allowsBroadcast();
    if (in.broadcastAllowed && _context.groups)
        in.groups = _context.groups();
    if (_search)
        in.searchResults = _search->state().results;
    in.seatedActorIds = seatedActorIds();
    in.nonMembersAllowed = allowsNonMembers();
    in.ownAssistant = _context.ownAssistant ? _context.ownAssistant() : std::nullopt;
    _picker->setInputs(std::move(in));
}

void ComposerMentions::hidePicker()
{
    if (_picker)
        _picker->deleteLater();
    _picker = nullptr;
    if (_search)
        _search->clear();
}

void ComposerMentions::onSearchChanged()
{
    for (const SearchResult& hit : _search->state().results.value_or(QList<SearchResult>())) {
        if (hit.actor && hit.actor->own && hit.actor->isAgent())
            _ownAgentIds.insert(hit.actor->id);
    }
    for (const SearchResult& hit : _search->state().results.value_or(QList<SearchResult>())) {
        if (hit.actor && hit.actor->own && hit.actor->personal) {
            if (_context.observeOwnAssistant)
                _context.observeOwnAssistant(hit.actor->id, hit.actor->agentType.value_or(QStringLiteral("wendo")));
            break;
        }
    }
    rebuild();
}

QCoro::Task<void> ComposerMentions::loadMentionableEntities()
{
    if (!_context.loadEntities)
        co_return;
    QPointer<ComposerMentions> self(this);
    const std::optional<QString> forRoom = _entitiesRoom;
    QList<Entity> entities;
    try {
        entities = co_await _context.loadEntities();
    } catch (...) {
        // A failed load keeps the entities there are.
        logCaughtFailure(logCategory("chat.composer"), "loading the mentionable entities", QtInfoMsg);
        co_return;
    }
    // An answer for a room the composer has left is not this room's.
    if (!self || self->_entitiesRoom != forRoom)
        co_return;
    if (forRoom) {
        auto fresh = std::make_shared<bool>(true);
        later(kEntityFreshMs, [fresh] { *fresh = false; });
        _entitiesByRoom.put(*forRoom, EntitiesRead{entities, fresh});
    }
    _allEntities = entities;
    _shownEntities = entities;
    if (_mentionQuery && !_mentionQuery->trimmed().isEmpty())
        handleEntitySearch(*_mentionQuery);
    rebuild();
}

void ComposerMentions::handleEntitySearch(const QString& query)
{
    _entityTimer.cancel();
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        _shownEntities = _allEntities;
        return;
    }
    QPointer<ComposerMentions> self(this);
    _entityTimer = later(kEntityDebounceMs, [self, query, trimmed] {
        // Dropped when the query moved on meanwhile.
        if (!self || self->_mentionQuery != query)
            return;
        ++self->_entityFilterRuns;
        self->_shownEntities = filterMentionableEntities(self->_allEntities, trimmed);
        self->rebuild();
    });
}

void ComposerMentions::insertActorMention(const ChatParticipant& participant)
{
    if (_host.onPickedPerson)
        _host.onPickedPerson(participant);
    insertMention(participant.name);
}

void ComposerMentions::insertMention(const QString& text, bool isStructured)
{
    QTextEdit* field = _host.field;
    if (!field)
        return;
    auto* atoms = qobject_cast<AtomTextEdit*>(field);
    const QTextCursor caret = field->textCursor();
    if (caret.selectionStart() < 0 || caret.selectionEnd() < 0)
        return;
    const QString raw = atoms ? atoms->rawText() : field->toPlainText();
    const qsizetype at = atoms ? atoms->rawOffsetOf(caret.position()) : caret.position();
    const QString inserted = isStructured ? text : QLatin1Char('@') + text;
    if (const std::optional<MentionReplacement> done = replaceMentionQuery(raw, at, inserted)) {
        _writing = true;
        if (atoms)
            atoms->setRawText(done->text);
        else
            field->setPlainText(done->text);
        QTextCursor moved = field->textCursor();
        moved.setPosition(atoms ? atoms->documentPositionOf(done->cursor) : int(done->cursor));
        field->setTextCursor(moved);
        _writing = false;
    }
    hidePicker();
    QPointer<QTextEdit> target(field);
    QTimer::singleShot(0, this, [target] {
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

std::optional<QString> ComposerMentions::mentionSearchRoomId() const
{
    const std::optional<ChatRoom> room = _context.room ? _context.room() : std::nullopt;
    return room ? std::optional(room->id) : std::nullopt;
}

QSet<QString> ComposerMentions::seatedActorIds() const
{
    QSet<QString> ids;
    if (_context.participants)
        for (const ChatParticipant& p : _context.participants())
            ids.insert(p.id);
    if (const std::optional<QString> user = _context.userId ? _context.userId() : std::nullopt)
        ids.insert(*user);
    return ids;
}

bool ComposerMentions::allowsBroadcast() const
{
    return allowsBroadcastMentions(_context.room ? _context.room() : std::nullopt);
}

bool ComposerMentions::allowsNonMembers() const
{
    const std::optional<ChatRoom> room = _context.room ? _context.room() : std::nullopt;
    if (!room)
        return false;
    return allowsNonMemberMentions(*room, _context.participants ? _context.participants() : QList<ChatParticipant>(),
                                   _context.userId ? _context.userId() : std::nullopt);
}

} // namespace tolvik
