#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/teams/team.h"
#include "models/work/entity.h"
#include "utils/cache/lru_cache.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tolvik {

class FieldMentionPicker;
class MentionSearch;
class MentionsOverlay;
class MessageEditField;
class MessageInput;
class StateContainer;
struct ChatRoom;

// What the composer's mention picker reads of the window, read afresh on each use.
struct ComposerMentionContext
{
    std::function<std::optional<ChatRoom>()> room; // none while the selection is not a room
    std::function<QList<ChatParticipant>()> participants;
    std::function<std::optional<QString>()> userId;
    std::function<std::optional<QString>()> workspaceId;
    std::function<QList<Team>()> groups;
    std::function<std::optional<ChatParticipant>()> ownAssistant;
    // A person's name as the user cache has it now; none: the roster's name stays.
    std::function<std::optional<QString>(const QString& id)> cachedName;
    // The mentionable tasks and documents; none: nothing to offer. Failures keep the last list.
    std::function<QCoro::Task<QList<Entity>>()> loadEntities;
    // The people search, made on first use; none: only the room's members are offered.
    std::function<std::unique_ptr<MentionSearch>()> makeSearch;
    // A search hit marked as the user's own personal agent.
    std::function<void(QString actorId, QString agentType)> observeOwnAssistant;

    // The room screen's: the selected room, its participants, the signed-in
    // user, the active workspace and its groups, the own assistant, and a people
    // search as the window's account.
    static ComposerMentionContext forWindow(StateContainer& state);
};

// Drives the mention picker from a text field: "@" at the caret opens it, the
// people search runs on the server (not in mail rooms), tasks and documents
// are filtered here after 150 ms, and the choice is written into the text:
// people as "@Name " (tokens at send), the rest as tokens. The room composer
// makes one with forComposer; other fields (the editor of a sent message)
// build one over their own field and pass their keys to handleKey.
class ComposerMentions : public QObject
{
public:
    static constexpr qint64 kEntityDebounceMs = 150;
    // A room opened again within this long offers the tasks and documents
    // read for it before instead of asking again (opening the picker asks).
    static constexpr qint64 kEntityFreshMs = 60000;
    static constexpr std::size_t kEntityRooms = 16;
    static constexpr int kPhoneWidth = 500;

    struct Host
    {
        QPointer<QTextEdit> field;   // an AtomTextEdit keeps tokens whole
        QPointer<QWidget> anchor;    // the card stands on it; none: the field
        // A person was chosen (the composer keeps them for the send).
        std::function<void(const ChatParticipant&)> onPickedPerson;
        // False: the host tells the query itself through setQuery.
        bool followsText = true;
    };

    // Owned by `parent`, else by the field.
    ComposerMentions(Host host, ComposerMentionContext context, QObject* parent = nullptr);
    // The room composer's: its field, its box as the anchor, its picked people and keys.
    static ComposerMentions* forComposer(MessageInput& input, ComposerMentionContext context);
    ~ComposerMentions() override;

    // For hosts with their own key handler: true when the picker took the key.
    bool handleKey(QKeyEvent& key);
    // The query at the caret, or none to close.
    void setQuery(const std::optional<QString>& query);
    // Another room's tasks and documents: those read for it in the last
    // kEntityFreshMs, else none until they are loaded again.
    void openRoomChanged(const std::optional<QString>& roomId);

    MentionsOverlay* picker() const;
    const std::optional<QString>& mentionQuery() const { return _mentionQuery; }
    const QList<Entity>& allEntities() const { return _allEntities; }
    const QList<Entity>& shownEntities() const { return _shownEntities; }
    const QSet<QString>& ownAgentIds() const { return _ownAgentIds; }
    // None until the picker first opens.
    MentionSearch* search() const { return _search.get(); }
    // How many times the debounced entity filter ran.
    int entityFilterRuns() const { return _entityFilterRuns; }

    void showPicker(const QString& query);
    void hidePicker();
    void insertMention(const QString& text, bool isStructured = false);
    void insertActorMention(const ChatParticipant& participant);
    [[nodiscard]] QCoro::Task<void> loadMentionableEntities();
    void handleEntitySearch(const QString& query);

    std::optional<QString> mentionSearchRoomId() const;
    QSet<QString> seatedActorIds() const;
    bool allowsBroadcast() const;
    bool allowsNonMembers() const;

private:
    void onTextChanged();
    void onSearchChanged();
    void rebuild();
    bool isMailRoom() const;
    static TimerHandle later(qint64 ms, std::function<void()> run);

    Host _host;
    ComposerMentionContext _context;
    std::unique_ptr<MentionSearch> _search;
    QPointer<MentionsOverlay> _picker;
    QList<ChatParticipant> _members; // fixed while the picker is open
    std::optional<QString> _mentionQuery;
    QList<Entity> _allEntities;
    QList<Entity> _shownEntities;
    QSet<QString> _ownAgentIds;
    std::optional<QString> _entitiesRoom;
    struct EntitiesRead
    {
        QList<Entity> entities;
        std::shared_ptr<bool> fresh; // false once kEntityFreshMs have passed
    };
    LruCache<QString, EntitiesRead> _entitiesByRoom{kEntityRooms};
    TimerHandle _entityTimer;
    int _entityFilterRuns = 0;
    bool _writing = false;
};

// The mention picker of a sent message's editor, over the editor's field.
std::unique_ptr<FieldMentionPicker> makeEditFieldMentions(MessageEditField& editor, ComposerMentionContext context);

} // namespace tolvik
