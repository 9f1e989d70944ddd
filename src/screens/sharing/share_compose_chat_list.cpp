#include "screens/sharing/share_compose_chat_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/views/picking/share_picker_rows.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/pressable.h"
#include "providers/chat/rooms/chat_room_display_name.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kSharePickerPersonGlyph = 0xE19F;
constexpr char32_t kSharePickerGroupGlyph = 0xE1A4;
constexpr char32_t kSharePickerChevronGlyph = 0xE06D;
constexpr char32_t kSharePickerStatusGlyph = 0xE0C0;

QString sharePickerPersonal()
{
    return QString::fromLatin1(kPersonalPickerSection);
}

QString sharePickerOther()
{
    return QString::fromLatin1(kOtherPickerSection);
}

// The other members of the section's direct chats.
QSet<QString> sharePickerDirectPartners(const QList<SharePickerChat>& rooms, const std::optional<QString>& userId)
{
    QSet<QString> partners;
    for (const SharePickerChat& chat : rooms) {
        if (chat.room.type != ChatRoomType::direct)
            continue;
        for (const QString& id : chat.room.participantIds) {
            if (!userId || id != *userId)
                partners.insert(id);
        }
    }
    return partners;
}

SharePickerEntry sharePickerGap(int height, int index)
{
    SharePickerEntry entry;
    entry.kind = SharePickerEntry::Kind::gap;
    entry.height = height;
    entry.key = QStringLiteral("gap:%1").arg(index);
    return entry;
}

// The section header: badge, label, count and, in browse mode, the fold chevron.
class SharePickerHeader final : public QWidget
{
public:
    SharePickerHeader(const SharePickerGroup& group, bool open, bool chevron, std::function<void()> onTap)
        : _group(group), _open(open), _chevron(chevron), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("share-picker-header"));
        setFixedHeight(36);
        if (_chevron)
            setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override { return {240, 36}; }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (_chevron && _onTap)
            _onTap();
    }

    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow
                                                           : tokens.color(ColorRole::RaisedSurface);
        fill.setAlphaF(0.94);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.color(ColorRole::Border));

        const QColor primary = scheme.primary.isValid() ? scheme.primary : tokens.color(ColorRole::Accent);
        QColor tint = primary;
        tint.setAlphaF(0.18);
        const QRectF badge(12, (height() - 22) / 2.0, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(badge);
        const bool personal = _group.label == u"Personal";
        if (_group.team && !personal) {
            const QString name = _group.team->name.trimmed();
            QFont font = AppleTypography::role(AppleTypography::regular(), 10).toFont();
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(primary);
            painter.drawText(badge, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
        } else {
            paintAppGlyph(painter, badge, personal ? kSharePickerPersonGlyph : kSharePickerGroupGlyph, 12, primary);
        }

        const int count = int(_group.rooms.size() + _group.members.size());
        QFont label = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        label.setBold(false);
        label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(scheme.onSurface);
        const double right = width() - (_chevron ? 36 : 12);
        const QString countText = QString::number(count);
        const double countWidth = QFontMetricsF(label).horizontalAdvance(countText) + 8;
        const QRectF text(42, 0, std::max(0.0, right - countWidth - 42), height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(label).elidedText(_group.label, Qt::ElideRight, text.width()));
        painter.setPen(scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
        painter.drawText(QRectF(right - countWidth, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                         countText);
        if (_chevron) {
            paintAppGlyph(painter, QRectF(width() - 32, (height() - 20) / 2.0, 20, 20), kSharePickerChevronGlyph, 14,
                          scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface,
                          _open ? 0 : -90);
        }
    }

private:
    SharePickerGroup _group;
    bool _open;
    bool _chevron;
    std::function<void()> _onTap;
};

// "People" in the small label style, then a thin line.
QWidget* sharePickerSubdivider()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("share-picker-people"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 4);
    layout->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("People"));
    label->setTextFormat(Qt::PlainText);
    followThemeFont(label, [] {
        QFont font = AppleTypography::role(AppleTypography::semibold(), 10).toFont();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        return font;
    });
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
    line->setPalette(linePalette);
    layout->addWidget(label);
    layout->addWidget(line, 1, Qt::AlignVCenter);
    return row;
}


} // namespace

const Computed<ShareComposeSignIn> shareComposeSignInProvider{
    "shareComposeSignInProvider", [](Watch& w) {
        const AppAuthState& auth = w.watch(authProvider);
        return ShareComposeSignIn{auth.user ? std::optional<QString>(auth.user->id) : std::nullopt, auth.isLoading};
    }};

QString SharePickerGroup::key() const
{
    if (team)
        return team->id;
    return label == u"Personal" ? sharePickerPersonal() : sharePickerOther();
}

QList<SharePickerGroup> buildSharePickerGroups(const SharePickerGroupSources& sources)
{
    QHash<QString, Team> teamsById;
    QSet<QString> allTeamIds;
    QSet<QString> personalIds;
    QStringList workspaceOrder;
    for (const Team& team : sources.teams) {
        teamsById.insert(team.id, team);
        allTeamIds.insert(team.id);
        if (team.isPersonalHomeOf(sources.userId))
            personalIds.insert(team.id);
        else
            workspaceOrder.append(team.id);
    }
    QHash<QString, QList<SharePickerChat>> bySection;
    QSet<QString> present;
    for (const ChatRoom& room : sources.rooms) {
        if (room.parentRoomId && !room.parentRoomId->isEmpty())
            continue;
        const QString key = sectionKeyForRoom(allTeamIds, personalIds, room.teamId);
        present.insert(key);
        bySection[key].append(sources.resolve ? sources.resolve(room) : SharePickerChat{room, room.name.value_or(QString()), {}});
    }
    for (const Team& team : sources.teams)
        present.insert(team.id);
    const QStringList order = orderSectionKeys(present, workspaceOrder, sources.activeWorkspace);

    QList<SharePickerGroup> groups;
    for (const QString& key : order) {
        SharePickerGroup group;
        group.rooms = bySection.value(key);
        if (key == sharePickerPersonal()) {
            group.label = QStringLiteral("Personal");
        } else if (key == sharePickerOther()) {
            group.label = QStringLiteral("Other");
        } else {
            const Team team = teamsById.value(key);
            group.team = team;
            group.label = team.name.isEmpty() ? QStringLiteral("Workspace") : team.name;
            const QSet<QString> leaveOut = sharePickerDirectPartners(group.rooms, sources.userId);
            QSet<QString> seen;
            for (const TeamMember& member : sources.membersOf ? sources.membersOf(team) : QList<TeamMember>{}) {
                if (member.userId.isEmpty() || (sources.userId && member.userId == *sources.userId)
                    || leaveOut.contains(member.userId) || seen.contains(member.userId))
                    continue;
                seen.insert(member.userId);
                const QString name = member.displayName.value_or(QString());
                group.members.append(SharePickerMember{member.userId, member.teamId.isEmpty() ? team.id : member.teamId,
                                                       name.isEmpty() ? QStringLiteral("Member") : name,
                                                       member.avatarUrl});
            }
        }
        groups.append(std::move(group));
    }
    return groups;
}

QList<SharePickerEntry> sharePickerEntries(const SharePickerEntryInputs& in)
{
    using Kind = SharePickerEntry::Kind;
    QList<SharePickerEntry> entries;
    int gaps = 0;
    entries.append(sharePickerGap(4, gaps++));
    const bool searching = !in.query.isEmpty();
    for (int g = 0; g < in.groups.size(); ++g) {
        const SharePickerGroup& group = in.groups.at(g);
        const QString key = group.key();
        QList<SharePickerEntry> chats;
        for (const SharePickerChat& chat : group.rooms) {
            const QList<ChatRoom> threads = in.threads.value(chat.room.id);
            const std::optional<PickerThreadNesting> nesting =
                nestPickerThreads(chat.name, in.query, threads, in.expandedThreads.contains(chat.room.id));
            if (!nesting)
                continue;
            SharePickerEntry row;
            row.kind = Kind::chat;
            row.key = QStringLiteral("chat:") + chat.room.id;
            row.group = g;
            row.chat = chat;
            row.nesting = nesting;
            chats.append(row);
            for (const ChatRoom& thread : nesting->visibleThreads) {
                SharePickerEntry threadRow;
                threadRow.kind = Kind::thread;
                threadRow.key = QStringLiteral("thread:") + thread.id;
                threadRow.group = g;
                threadRow.thread = thread;
                chats.append(threadRow);
            }
        }
        QList<SharePickerMember> people;
        if (!searching) {
            people = group.members;
        } else if (key == sharePickerPersonal()) {
            const QSet<QString> partners = sharePickerDirectPartners(group.rooms, in.userId);
            for (const User& user : in.directoryResults) {
                if (partners.contains(user.id) || !user.displayName.contains(in.query, Qt::CaseInsensitive))
                    continue;
                people.append(SharePickerMember{user.id, in.personalTeamId,
                                                user.displayName.isEmpty() ? QStringLiteral("Member") : user.displayName,
                                                user.avatarUrl});
            }
        } else if (key != sharePickerOther()) {
            for (const SharePickerMember& member : group.members) {
                if (nameMatchesQuery(member.name, in.query))
                    people.append(member);
            }
        }
        if (searching ? (chats.isEmpty() && people.isEmpty()) : (group.rooms.isEmpty() && group.members.isEmpty()))
            continue;
        const bool open = searching || !in.headersShown || in.expandedSections.contains(key);
        if (in.headersShown) {
            SharePickerEntry header;
            header.kind = Kind::header;
            header.key = QStringLiteral("header:") + key;
            header.group = g;
            header.open = open;
            header.chevron = !searching;
            entries.append(header);
        }
        if (open) {
            entries.append(chats);
            if (!chats.isEmpty() && !people.isEmpty()) {
                SharePickerEntry divider;
                divider.kind = Kind::subdivider;
                divider.key = QStringLiteral("people:") + key;
                divider.group = g;
                entries.append(divider);
            }
            for (const SharePickerMember& member : std::as_const(people)) {
                SharePickerEntry row;
                row.kind = Kind::member;
                row.key = QStringLiteral("member:") + key + QLatin1Char(':') + member.userId;
                row.group = g;
                row.member = member;
                row.dimmed = searching;
                entries.append(row);
            }
        }
        entries.append(sharePickerGap(8, gaps++));
    }
    entries.append(sharePickerGap(12, gaps++));
    return entries;
}

class ShareComposeChatList::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(ShareComposeChatList& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget*) override { return _owner.rowFor(key); }
    int estimateHeight(const QString& key, int) const override
    {
        return key.startsWith(u"gap:") ? 8 : key.startsWith(u"header:") ? 36 : 60;
    }

private:
    ShareComposeChatList& _owner;
};

ShareComposeChatList::ShareComposeChatList(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _inputs(std::move(inputs)), _list(new KeyedList), _status(new QWidget),
      _statusTitleLabel(new QLabel), _statusMessageLabel(new QLabel), _loading(new QWidget)
{
    setObjectName(QStringLiteral("share-compose-chat-list"));
    _list->setObjectName(QStringLiteral("share-compose-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));

    auto* statusColumn = new QVBoxLayout(_status);
    statusColumn->setContentsMargins(32, 32, 32, 32);
    statusColumn->addStretch(1);
    auto* icon = new QWidget;
    icon->setFixedSize(40, 40);
    statusColumn->addWidget(icon, 0, Qt::AlignHCenter);
    _statusTitleLabel->setObjectName(QStringLiteral("share-picker-status-title"));
    _statusTitleLabel->setTextFormat(Qt::PlainText);
    _statusTitleLabel->setAlignment(Qt::AlignCenter);
    followThemeFont(_statusTitleLabel, [] { return AppleTypography::role(AppleTypography::semibold(), 15).toFont(); });
    _statusMessageLabel->setObjectName(QStringLiteral("share-picker-status-message"));
    _statusMessageLabel->setTextFormat(Qt::PlainText);
    _statusMessageLabel->setAlignment(Qt::AlignCenter);
    _statusMessageLabel->setWordWrap(true);
    QPalette messagePalette = _statusMessageLabel->palette();
    messagePalette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    _statusMessageLabel->setPalette(messagePalette);
    statusColumn->addWidget(_statusTitleLabel);
    statusColumn->addWidget(_statusMessageLabel);
    statusColumn->addStretch(2);
    (void)kSharePickerStatusGlyph;

    auto* loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addStretch(1);
    auto* spinner = new AppSpinner(AppSpinnerSize::lg);
    spinner->setFixedSize(36, 36);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Loading your chats…"));
    loadingText->setObjectName(QStringLiteral("share-picker-loading"));
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch(2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_list, 1);
    column->addWidget(_status, 1);
    column->addWidget(_loading, 1);

    auto later = [this](const auto&) {
        _rebuildLater.request();
    };
    listen(_state.read(shareComposeSignInProvider), this, later);
    listen(_state.read(myTeamsAsyncProvider), this, later);
    listen(_state.read(allRoomsProvider), this, later);
    listen(_state.read(threadsByParentRoomProvider), this, later);
    listen(_state.read(userCacheProvider), this, later);
    listen(_state.read(workspaceProvider), this, later);
    if (_state.contains(chatProvider))
        listen(_state.read(chatProvider), this, later);
    rebuild();
}

ShareComposeChatList::~ShareComposeChatList() = default;

void ShareComposeChatList::setInputs(Inputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QStringList ShareComposeChatList::entryKeys() const
{
    QStringList keys;
    for (const SharePickerEntry& entry : _entries)
        keys.append(entry.key);
    return keys;
}

void ShareComposeChatList::follow(const Team& team)
{
    if (_followedTeams.contains(team.id))
        return;
    _followedTeams.insert(team.id);
    listen(_state.read(teamDetailProvider(team.id)), this, [this](const auto&) {
        _rebuildLater.request();
    });
}

SharePickerChat ShareComposeChatList::resolve(const ChatRoom& room, const std::optional<QString>& userId)
{
    const UserCacheState& cache = _state.read(userCacheProvider).state();
    if (room.type == ChatRoomType::direct) {
        const QString other = ChatRoomExtensions::otherParticipantId(room, userId);
        if (!other.isEmpty() && !cache.find(other) && !_askedUsers.contains(other)) {
            _askedUsers.insert(other);
            // The build never waits for a profile; the cache change rebuilds.
            QPointer<StateContainer> state(&_state);
            QTimer::singleShot(0, this, [state, other] {
                if (state)
                    spawn(state->read(userCacheProvider).getUserById(other), "share picker user");
            });
        }
    }
    const QList<ChatParticipant> participants = _state.contains(chatProvider)
                                                    ? _state.read(chatParticipantsByRoomProvider(room.id)).state()
                                                    : QList<ChatParticipant>{};
    ChatRoomExtensions::Users users;
    for (const User& user : cache.users)
        users.insert(user.id, user);
    return SharePickerChat{room, chatRoomDisplayName(_state, room, userId),
                           ChatRoomExtensions::resolveAvatarUrl(room, userId, participants, users)};
}

void ShareComposeChatList::seedPreselectedExpansion(const ThreadsByParent& threads)
{
    if (_seeded || !_inputs.preselectedChatId || _inputs.preselectedChatId->isEmpty())
        return;
    const QString wanted = *_inputs.preselectedChatId;
    for (const SharePickerGroup& group : std::as_const(_groups)) {
        for (const SharePickerChat& chat : group.rooms) {
            const QList<ChatRoom> roomThreads = threads.value(chat.room.id);
            const bool asThread = std::any_of(roomThreads.begin(), roomThreads.end(),
                                              [&](const ChatRoom& t) { return t.id == wanted; });
            if (chat.room.id != wanted && !asThread)
                continue;
            _expandedSections.insert(group.key());
            if (asThread)
                _expandedThreads.insert(chat.room.id);
            _seeded = true;
            return;
        }
    }
}

void ShareComposeChatList::rebuild()
{
    const ShareComposeSignIn auth = _state.read(shareComposeSignInProvider).state();
    const std::optional<QString> userId = auth.userId;
    const std::optional<QList<Team>> teamList = _state.read(myTeamsAsyncProvider).state();
    const QList<Team> teams = teamList.value_or(QList<Team>{});
    const QList<ChatRoom>& rooms = _state.read(allRoomsProvider).state();
    const bool roomsLoading = _state.contains(chatProvider) && _state.read(chatProvider).state().isLoadingRooms;
    const ThreadsByParent threads = _state.read(threadsByParentRoomProvider).state();

    _statusTitle.clear();
    _statusMessage.clear();
    _loadingShown = false;
    if (!userId && !auth.loading) {
        _statusTitle = QStringLiteral("Sign in to share");
        _statusMessage = QStringLiteral("Open Tolvik and sign in before sharing into the app.");
    } else if (auth.loading || (roomsLoading && rooms.isEmpty() && teams.isEmpty())) {
        _loadingShown = true;
    } else if (rooms.isEmpty() && teams.isEmpty() && teamList) {
        _statusTitle = QStringLiteral("Nothing to share to yet");
        _statusMessage =
            QStringLiteral("Open Tolvik first, join a workspace or start a conversation, then try sharing again.");
    }

    if (_inputs.query != _lastQuery) {
        _lastQuery = _inputs.query;
        _expandedThreads.clear();
    }

    _entries.clear();
    _groups.clear();
    if (_statusTitle.isEmpty() && !_loadingShown) {
        SharePickerGroupSources sources;
        sources.userId = userId;
        sources.rooms = rooms;
        sources.teams = teams;
        sources.activeWorkspace = _state.read(workspaceProvider).state();
        sources.resolve = [this, userId](const ChatRoom& room) { return resolve(room, userId); };
        sources.membersOf = [this](const Team& team) {
            if (_inputs.membersOf)
                return _inputs.membersOf(team);
            follow(team);
            const auto& detail = _state.read(teamDetailProvider(team.id)).state();
            return detail.value ? detail.value->members : QList<TeamMember>{};
        };
        _groups = buildSharePickerGroups(sources);
        _headersShown = _groups.size() >= 2 || !teams.isEmpty();
        if (_inputs.query.isEmpty())
            seedPreselectedExpansion(threads);

        SharePickerEntryInputs in;
        in.groups = _groups;
        in.query = _inputs.query;
        in.headersShown = _headersShown;
        in.expandedSections = _expandedSections;
        in.expandedThreads = _expandedThreads;
        in.threads = threads;
        in.directoryResults = _inputs.directoryResults;
        in.personalTeamId = _state.read(personalTeamIdProvider).state();
        in.userId = userId;
        _entries = sharePickerEntries(in);

        const bool anything = std::any_of(_entries.begin(), _entries.end(), [](const SharePickerEntry& e) {
            return e.kind != SharePickerEntry::Kind::gap;
        });
        if (!anything) {
            _entries.clear();
            if (_inputs.query.isEmpty()) {
                _statusTitle = QStringLiteral("Nothing yet to share to");
                _statusMessage = QStringLiteral("Open Tolvik, join a workspace, then come back.");
            } else if (_inputs.directorySearching) {
                _loadingShown = true;
            } else {
                _statusTitle = QStringLiteral("No matches");
                _statusMessage = QStringLiteral("No chats or people match \"") + _inputs.query + QStringLiteral("\".");
            }
        }
    }

    _statusTitleLabel->setText(_statusTitle);
    _statusMessageLabel->setText(_statusMessage);
    _status->setVisible(!_statusTitle.isEmpty());
    _loading->setVisible(_loadingShown);
    _list->setVisible(!_entries.isEmpty());
    const QStringList keys = entryKeys();
    _list->setKeys(keys);
    _list->keysChanged(keys);
}

void ShareComposeChatList::toggleSection(const QString& key)
{
    if (_expandedSections.contains(key))
        _expandedSections.remove(key);
    else
        _expandedSections.insert(key);
    rebuild();
}

void ShareComposeChatList::toggleThreads(const QString& roomId)
{
    if (_expandedThreads.contains(roomId))
        _expandedThreads.remove(roomId);
    else
        _expandedThreads.insert(roomId);
    rebuild();
}

QWidget* ShareComposeChatList::rowFor(const QString& key)
{
    const auto found = std::find_if(_entries.cbegin(), _entries.cend(),
                                    [&](const SharePickerEntry& entry) { return entry.key == key; });
    if (found == _entries.cend())
        return nullptr;
    const SharePickerEntry& entry = *found;
    QPointer<ShareComposeChatList> self(this);
    using Kind = SharePickerEntry::Kind;
    switch (entry.kind) {
    case Kind::gap: {
        auto* gap = new QWidget;
        gap->setFixedHeight(entry.height);
        return gap;
    }
    case Kind::header: {
        const QString sectionKey = _groups.at(entry.group).key();
        return new SharePickerHeader(_groups.at(entry.group), entry.open, entry.chevron, [self, sectionKey] {
            if (self)
                self->toggleSection(sectionKey);
        });
    }
    case Kind::chat: {
        const QString id = entry.chat.room.id;
        SharePickerChatRowInputs row;
        row.room = entry.chat.room;
        row.name = entry.chat.name;
        row.avatarUrl = entry.chat.avatarUrl;
        row.currentUserId = _state.read(shareComposeSignInProvider).state().userId;
        row.selected = _inputs.selectedChatIds.contains(id);
        row.onTap = [self, id] {
            if (self && self->_inputs.onToggleChat)
                self->_inputs.onToggleChat(id);
        };
        if (entry.nesting && !entry.nesting->threads.isEmpty()) {
            const ThreadActivity activity = descendantActivity(_state.read(allRoomsProvider).state(), id);
            row.threadToggle = new ThreadToggle(entry.nesting->showThreads, [self, id] {
                if (self)
                    self->toggleThreads(id);
            }, activity.unreadCount, activity.unreadMentionCount > 0);
        }
        return new SharePickerChatRow(_state, std::move(row));
    }
    case Kind::thread: {
        const QString id = entry.thread.id;
        return new SharePickerThreadRow(_state, entry.thread, _inputs.selectedChatIds.contains(id), [self, id] {
            if (self && self->_inputs.onToggleChat)
                self->_inputs.onToggleChat(id);
        });
    }
    case Kind::subdivider:
        return sharePickerSubdivider();
    case Kind::member: {
        const SharePickerMember member = entry.member;
        SharePickerMemberRowInputs row;
        row.name = member.name;
        row.userId = member.userId;
        row.avatarUrl = member.avatarUrl;
        row.selected = _inputs.selectedUsers.contains(ShareComposeUser{member.teamId, member.userId});
        row.dimmed = entry.dimmed;
        row.onTap = [self, member] {
            if (self && self->_inputs.onToggleUser)
                self->_inputs.onToggleUser(member.userId, member.teamId);
        };
        return new SharePickerMemberRow(_state, std::move(row));
    }
    }
    return nullptr;
}

} // namespace tolvik
