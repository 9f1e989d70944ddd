#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/state/computed.h"
#include "screens/chat/utils/picker_sections.h"
#include "utils/async/next_turn_call.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class KeyedList;
class StateContainer;

// Who is signed in, as the share screens read it.
struct ShareComposeSignIn
{
    std::optional<QString> userId;
    bool loading = false;

    bool operator==(const ShareComposeSignIn&) const = default;
};
extern const Computed<ShareComposeSignIn> shareComposeSignInProvider;

// A ticked person: the workspace they were listed in and their user id.
struct ShareComposeUser
{
    std::optional<QString> teamId;
    QString userId;

    bool operator==(const ShareComposeUser&) const = default;
};

struct SharePickerChat
{
    ChatRoom room;
    QString name;
    std::optional<QString> avatarUrl;
};

struct SharePickerMember
{
    QString userId;
    std::optional<QString> teamId; // the workspace the person is offered in
    QString name;
    std::optional<QString> avatarUrl;
};

// One section of the share compose list: a workspace, "Personal" or "Other".
struct SharePickerGroup
{
    std::optional<Team> team;
    QString label;
    QList<SharePickerChat> rooms;
    QList<SharePickerMember> members;

    // The team id, else "__personal__" for "Personal", else "__other__".
    QString key() const;
};

struct SharePickerGroupSources
{
    std::optional<QString> userId;
    QList<ChatRoom> rooms; // the room list, in its order
    QList<Team> teams;     // the user's teams, in list order
    QString activeWorkspace; // the workspace state: a team id or "personal"
    std::function<SharePickerChat(const ChatRoom&)> resolve;
    // A workspace's members as loaded so far (none while loading or failed).
    std::function<QList<TeamMember>(const Team&)> membersOf;
};

// Top-level rooms in sections by workspace, the active one first; per
// workspace the members without a direct chat in it.
QList<SharePickerGroup> buildSharePickerGroups(const SharePickerGroupSources& sources);

struct SharePickerEntry
{
    enum class Kind { gap, header, chat, thread, subdivider, member };
    Kind kind = Kind::gap;
    QString key; // unique in the list
    int height = 0;  // gaps
    int group = -1;  // index into the groups
    bool open = false;    // headers
    bool chevron = false; // headers
    SharePickerChat chat;
    std::optional<PickerThreadNesting> nesting;
    ChatRoom thread;
    SharePickerMember member;
    bool dimmed = false;
};

struct SharePickerEntryInputs
{
    QList<SharePickerGroup> groups;
    QString query; // trimmed
    bool headersShown = false;
    QSet<QString> expandedSections;
    QSet<QString> expandedThreads;
    ThreadsByParent threads;
    QList<User> directoryResults;
    std::optional<QString> personalTeamId;
    std::optional<QString> userId;
};

// The rows of one build: browse mode (folded sections) without a query,
// search mode (open sections, matches only, directory people) with one.
QList<SharePickerEntry> sharePickerEntries(const SharePickerEntryInputs& inputs);

// The chat list of the share compose screen: every conversation by
// workspace, with threads and people to tick. Ticks are the screen's.
class ShareComposeChatList : public QWidget
{
public:
    struct Inputs
    {
        QSet<QString> selectedChatIds;
        QList<ShareComposeUser> selectedUsers;
        std::function<void(const QString& roomId)> onToggleChat;
        std::function<void(const QString& userId, const std::optional<QString>& teamId)> onToggleUser;
        QString query;
        QList<User> directoryResults;
        bool directorySearching = false;
        std::optional<QString> preselectedChatId;
        // A workspace's members; unset: the team's detail as loaded.
        std::function<QList<TeamMember>(const Team&)> membersOf;
    };

    ShareComposeChatList(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);
    ~ShareComposeChatList() override;

    void setInputs(Inputs inputs);

    const QList<SharePickerGroup>& groups() const { return _groups; }
    const QList<SharePickerEntry>& entries() const { return _entries; }
    QStringList entryKeys() const;
    bool headersShown() const { return _headersShown; }
    // The status shown instead of the list ("" when the list shows).
    QString statusTitle() const { return _statusTitle; }
    QString statusMessage() const { return _statusMessage; }
    bool showsLoading() const { return _loadingShown; }
    const QSet<QString>& expandedSections() const { return _expandedSections; }
    const QSet<QString>& expandedThreads() const { return _expandedThreads; }

    void toggleSection(const QString& key);
    void toggleThreads(const QString& roomId);
    KeyedList* list() const { return _list; }

private:
    class Rows;
    friend class Rows;
    void rebuild();
    void seedPreselectedExpansion(const ThreadsByParent& threads);
    void follow(const Team& team);
    QWidget* rowFor(const QString& key);
    SharePickerChat resolve(const ChatRoom& room, const std::optional<QString>& userId);

    StateContainer& _state;
    Inputs _inputs;
    QList<SharePickerGroup> _groups;
    QList<SharePickerEntry> _entries;
    QSet<QString> _expandedSections;
    bool _seeded = false;
    QSet<QString> _expandedThreads;
    QString _lastQuery;
    bool _headersShown = false;
    QString _statusTitle;
    QString _statusMessage;
    bool _loadingShown = false;
    QSet<QString> _followedTeams;
    QSet<QString> _askedUsers;
    NextTurnCall _rebuildLater{this, [this] { rebuild(); }};
    KeyedList* _list;
    QWidget* _status;
    QLabel* _statusTitleLabel;
    QLabel* _statusMessageLabel;
    QWidget* _loading;
};

} // namespace tolvik
