#include "screens/teams/people_screen.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/contacts/contact_request_send.h"
#include "providers/teams/teams_session.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/teams/member_skills.h"
#include "providers/people/people_reach.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/pending_invites_provider.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "screens/contacts/contact_request_panel.h"
#include "screens/contacts/contact_requests_section.h"
#include "screens/media_viewer/wendo_room.h"
#include "screens/teams/pending_invites_list.h"
#include "screens/teams/team_section.h"
#include "screens/teams/workspace_access_card.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "providers/state/window_owners.h"
#include "utils/time/clock.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/people/edit_skills_sheet.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcPeopleDirectory, "tolvik.people.directory")

constexpr char32_t kPeopleMessageGlyph = 0xE116; // message-circle
constexpr char32_t kPeopleAgentGlyph = 0xE1A4;   // users
constexpr char32_t kPeopleCallGlyph = 0xE133;    // phone
constexpr char32_t kPeopleProfileGlyph = 0xE19F; // user
constexpr char32_t kPeopleConnectGlyph = 0xE1A2; // user-plus
constexpr char32_t kPeopleSkillsGlyph = 0xE16E;  // star
constexpr char32_t kPeopleLeaveGlyph = 0xE106;   // log-out

ThemedLabel* peopleDim(const QString& text, double size = 12)
{
    auto* label = new ThemedLabel(
        text, [size] { return AppleTypography::role(AppleTypography::regular(), size).toFont(); },
        [] { return currentTokens().ink(40); });
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* peopleGroupsCell(const QStringList& names)
{
    auto* cell = new QWidget;
    cell->setFixedWidth(224);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    if (names.isEmpty()) {
        line->addWidget(peopleDim(QStringLiteral("Not in a group")));
    } else {
        TagPillOptions compact;
        compact.compact = true;
        for (int i = 0; i < names.size() && i < 2; ++i)
            line->addWidget(TagPill::tinted(currentTokens().colors.mePrimary, names[i], compact), 0);
        if (names.size() > 2) {
            auto* more = peopleDim(QStringLiteral("+") + QString::number(names.size() - 2));
            more->setObjectName(QStringLiteral("people-groups-more"));
            line->addWidget(more);
        }
    }
    line->addStretch(1);
    cell->setObjectName(QStringLiteral("people-groups"));
    return cell;
}

} // namespace

PeopleDirectory::PeopleDirectory(StateContainer& state, DirectRoomLookup directRoom, QWidget* parent)
    : QWidget(parent), _state(&state), _directRoom(std::move(directRoom))
{
    setObjectName(QStringLiteral("people-directory"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(16, 12, 16, floatingComposerClearance(1024));
    _column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    _controls = new QWidget(body);
    auto* controls = new QBoxLayout(QBoxLayout::LeftToRight, _controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    _field = new AppSearchField(AppSearchFieldVariant::standard, _controls);
    _field->setObjectName(QStringLiteral("people-search"));
    _field->setHintText(QStringLiteral("Search by name, title, expertise or group"));
    connect(_field, &AppSearchField::changed, this, [this](const QString& text) {
        _search = text;
        rebuild();
    });
    _pills = new FilterPillRow(_controls);
    _pills->setObjectName(QStringLiteral("people-filters"));
    _pills->setSemanticLabel(QStringLiteral("Show"));
    connect(_pills, &FilterPillRow::valueChosen, this,
            [this](const QVariant& value) { setFilter(static_cast<PeopleFilter>(value.toInt())); });
    controls->addWidget(_field);
    controls->addWidget(_pills, 1);
    _column->addWidget(_controls);
    _column->addStretch(1);

    const auto again = [this](const auto&) { schedule(); };
    listen(state.read(activeWorkspaceTeamIdProvider), this, again);
    listen(state.read(teamsUserProvider), this, again);
    listen(state.read(workspacePeopleProvider), this, again);
    listen(state.read(subTeamsProvider), this, again);
    listen(state.read(groupRostersProvider), this, again);
    listen(state.read(pendingContactCountProvider), this, again);
    listen(state.read(myTeamsProvider), this, again);
    _wide = isDesktopWidth(this);
    rebuild();
}

PeopleDirectory::~PeopleDirectory() = default;

PeopleFilter PeopleDirectory::effectiveFilter() const
{
    return _filter == PeopleFilter::invited && !_canManage ? PeopleFilter::everyone : _filter;
}

void PeopleDirectory::setFilter(PeopleFilter filter)
{
    _filter = filter;
    rebuild();
}

void PeopleDirectory::setSearchText(const QString& text)
{
    _field->setValue(text);
    _search = text;
    rebuild();
}

void PeopleDirectory::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = isDesktopWidth(this);
    if (wide != _wide) {
        _wide = wide;
        schedule();
    }
}

void PeopleDirectory::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<PeopleDirectory> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_scheduled = false;
        self->rebuild();
    });
}

std::optional<Team> PeopleDirectory::workspaceTeam() const
{
    if (!_state || !_workspaceId)
        return std::nullopt;
    const auto& detail = _state->read(teamDetailProvider(*_workspaceId)).state();
    if (detail.value && detail.value->team)
        return detail.value->team;
    for (const Team& team : _state->read(myTeamsProvider).state().teams) {
        if (team.id == *_workspaceId)
            return team;
    }
    return std::nullopt;
}

bool PeopleDirectory::viaAgent(const TeamMember& person) const
{
    if (person.contactMode != u"agent_only" || !_state)
        return false;
    if (_directRoom)
        return !_directRoom(person.userId);
    return !_state->read(chatProvider).actions().conversations().listedDirectChat(person.userId).has_value();
}

QStringList PeopleDirectory::menuEntriesFor(const TeamMember& person) const
{
    if (person.userId == _viewerId) {
        const std::optional<Team> team = workspaceTeam();
        if (_isOwner || (team && team->isPersonalHomeOf(_viewerId)))
            return {};
        return {QStringLiteral("Leave workspace")};
    }
    QStringList entries;
    if (!viaAgent(person))
        entries << QStringLiteral("Call");
    entries << QStringLiteral("View profile") << QStringLiteral("Request to connect");
    if (_canManage)
        entries << QStringLiteral("Edit expertise");
    return entries;
}

QWidget* PeopleDirectory::trailingFor(const TeamMember& person)
{
    if (person.userId == _viewerId)
        return nullptr;
    const bool agent = viaAgent(person);
    auto* button = new AppIconButton(agent ? kPeopleAgentGlyph : kPeopleMessageGlyph,
                                     agent ? QStringLiteral("Reach out via agent") : QStringLiteral("Message"));
    button->setObjectName(QStringLiteral("person-message-") + person.userId);
    button->setLoading(_inProgress == person.userId);
    QPointer<PeopleDirectory> self(this);
    connect(button, &AppInteraction::tapped, button, [self, person, agent] {
        if (!self || self->_inProgress == person.userId)
            return;
        if (agent)
            spawn(self->reachViaAgent(), "people reach via agent");
        else
            spawn(self->message(person), "people message");
    });
    return button;
}

void PeopleDirectory::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    _workspaceId = state.read(activeWorkspaceTeamIdProvider).state();
    _viewerId = state.read(teamsUserProvider).state();
    const QList<TeamMember> people = state.read(workspacePeopleProvider).state();
    std::optional<TeamMemberRole> role;
    for (const TeamMember& person : people) {
        if (person.userId == _viewerId) {
            role = person.role;
            break;
        }
    }
    _isOwner = role == TeamMemberRole::owner;
    _canManage = _isOwner || role == TeamMemberRole::admin;
    // A viewer who may no longer manage keeps no invited filter.
    if (_filter == PeopleFilter::invited && !_canManage)
        _filter = PeopleFilter::everyone;

    delete _watches;
    _watches = new QObject(this);
    if (_workspaceId) {
        listen(state.read(teamDetailProvider(*_workspaceId)), _watches, [this](const auto&) { schedule(); });
        if (_canManage)
            listen(state.read(pendingInvitesProvider(*_workspaceId)), _watches, [this](const auto&) { schedule(); });
    }

    delete _content;
    _content = nullptr;
    _shownIds.clear();
    _footer.clear();
    if (!_workspaceId) {
        _controls->hide();
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(new AppSpinner(AppSpinnerSize::md, holder), 0, Qt::AlignHCenter);
        _content = holder;
        _column->insertWidget(1, _content);
        _card = nullptr;
        return;
    }
    _controls->show();

    // Read once, so every label of this pass agrees.
    const Instant now = windowClock(state).now();
    const SubTeamsState& groups = state.read(subTeamsProvider).state();
    const auto& rosters = state.read(groupRostersProvider).state();
    const QHash<QString, QStringList> groupNames =
        groupNamesByPerson(groups.teams, rosters.value.value_or(GroupRosters{}));
    const PeopleFilter filter = effectiveFilter();
    QList<TeamMember> shown;
    for (const TeamMember& person : membersFor(filter, people, now)) {
        if (peopleMatches(person, _search, groupNames.value(person.userId)))
            shown.append(person);
    }
    const qint64 requests = state.read(pendingContactCountProvider).state();
    int invites = 0;
    if (_canManage) {
        const auto& waiting = state.read(pendingInvitesProvider(*_workspaceId)).state();
        invites = waiting.value ? int(waiting.value->size()) : 0;
    }

    // The pills.
    int admins = 0;
    int guests = 0;
    for (const TeamMember& person : people) {
        admins += person.role == TeamMemberRole::owner || person.role == TeamMemberRole::admin ? 1 : 0;
        guests += person.role == TeamMemberRole::guest ? 1 : 0;
    }
    QList<FilterPill> pills;
    const auto pill = [&](PeopleFilter value, const QString& label, std::optional<int> count) {
        FilterPill made;
        made.value = static_cast<int>(value);
        made.label = label;
        made.count = count;
        pills.append(made);
    };
    pill(PeopleFilter::everyone, QStringLiteral("Everyone"), int(people.size()));
    pill(PeopleFilter::admins, QStringLiteral("Admins"), admins);
    pill(PeopleFilter::guests, QStringLiteral("Guests"), guests);
    pill(PeopleFilter::newMembers, QStringLiteral("New"), int(membersFor(PeopleFilter::newMembers, people, now).size()));
    if (_canManage)
        pill(PeopleFilter::invited, QStringLiteral("Invited"), invites);
    pill(PeopleFilter::requests, QStringLiteral("Requests"),
         filter == PeopleFilter::requests ? std::optional<int>(int(requests)) : std::nullopt);
    if (requests >= 1) {
        pills.last().semanticLabel = QStringLiteral("Requests, ") + QString::number(requests);
        if (filter != PeopleFilter::requests) {
            NavBadgeConfig badge;
            badge.count = int(std::min<qint64>(requests, 1000));
            badge.tone = NavBadgeTone::filter;
            badge.ringed = false;
            badge.isInline = true;
            auto* mark = new NavBadge(badge);
            mark->setObjectName(QStringLiteral("people-requests-badge"));
            pills.last().trailing = mark;
        }
    }
    _pillLabels.clear();
    for (const FilterPill& shownPill : pills)
        _pillLabels << shownPill.label;
    _pills->setPills(pills);
    _pills->setValue(static_cast<int>(filter));
    const bool searchShown = filter != PeopleFilter::invited && filter != PeopleFilter::requests;
    _field->setVisible(searchShown);
    auto* controls = static_cast<QBoxLayout*>(_controls->layout());
    controls->setDirection(_wide && searchShown ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _field->setFixedWidth(_wide && searchShown ? 320 : QWIDGETSIZE_MAX);
    if (!_wide || !searchShown)
        _field->setMinimumWidth(0);

    // In the window from the start, so the card sees how wide it is.
    auto* content = new QWidget(_controls->parentWidget());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _card = nullptr;
    if (filter == PeopleFilter::invited) {
        const QString workspaceId = *_workspaceId;
        column->addWidget(new AppCard(new PendingInvitesList(state, workspaceId, [] {
            auto* empty = new AppEmptyState(QStringLiteral("No invites waiting"), AppEmptyStateVariant::compact);
            empty->setMessage(QStringLiteral("People you invite show here until they answer."));
            return empty;
        })));
    } else if (filter == PeopleFilter::requests) {
        if (requests < 1) {
            auto* empty = new AppEmptyState(QStringLiteral("No requests"), AppEmptyStateVariant::compact);
            empty->setMessage(QStringLiteral("When someone asks to connect with you, it shows here."));
            column->addWidget(empty);
        } else {
            column->addWidget(new ContactRequestsSection(state));
        }
        column->addWidget(peopleDim(QStringLiteral("Requests are yours alone; other people do not see them.")));
    } else if (people.isEmpty() && state.read(teamDetailProvider(*_workspaceId)).state().isLoading) {
        column->addWidget(new AppSpinner(AppSpinnerSize::md), 0, Qt::AlignHCenter);
    } else {
        for (const TeamMember& person : shown)
            _shownIds << person.userId;
        const std::optional<Team> team = workspaceTeam();
        WorkspaceAccessCardInputs inputs;
        inputs.teamId = *_workspaceId;
        if (team)
            inputs.workspaceName = team->name;
        inputs.sections = {WorkspaceAccessSection{std::nullopt, QStringLiteral("people"), shown, QStringLiteral("People")}};
        inputs.viewerId = _viewerId;
        inputs.canManage = _canManage;
        inputs.viewerIsOwner = _isOwner;
        if (team && team->isPersonalHomeOf(team->createdBy))
            inputs.lockedMemberId = team->createdBy;
        QPointer<PeopleDirectory> self(this);
        inputs.trailingFor = [self](const TeamMember& person) -> QWidget* {
            return self ? self->trailingFor(person) : nullptr;
        };
        inputs.menuFor = [self](const TeamMember& person) -> AccessCardConfig::MenuExtras {
            if (!self)
                return {};
            const QStringList entries = self->menuEntriesFor(person);
            if (entries.isEmpty())
                return {};
            return [self, entries, person](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                for (const QString& entry : entries) {
                    auto* row = new MenuRow(entry);
                    row->setObjectName(QStringLiteral("people-menu-") + entry);
                    char32_t glyph = kPeopleProfileGlyph;
                    std::function<void()> act;
                    if (entry == u"Call") {
                        glyph = kPeopleCallGlyph;
                        act = [self, person] { if (self) spawn(self->call(person), "people call"); };
                    } else if (entry == u"View profile") {
                        act = [self, person] {
                            if (self)
                                if (RouterView* router = routerViewAbove(self))
                                    router->push(QStringLiteral("/player/") + person.userId);
                        };
                    } else if (entry == u"Request to connect") {
                        glyph = kPeopleConnectGlyph;
                        act = [self, person] {
                            if (self && self->_workspaceId && self->_state)
                                spawn(showContactRequestPanel(self, prettyDisplayName(person.displayName.value_or(QString())),
                                                              person.userId, contactRequestSendFor(*self->_state),
                                                              *self->_workspaceId),
                                      "people connect");
                        };
                    } else if (entry == u"Edit expertise") {
                        glyph = kPeopleSkillsGlyph;
                        act = [self, person] { if (self) self->editSkills(person); };
                    } else {
                        glyph = kPeopleLeaveGlyph;
                        row->setDestructive(true);
                        act = [self] { if (self) spawn(self->leave(), "people leave"); };
                    }
                    row->setLeading(MenuMark::ofGlyph(glyph));
                    QObject::connect(row, &AppInteraction::tapped, row, [&controller, act] {
                        controller.close();
                        act();
                    });
                    rows.append(row);
                }
                return rows;
            };
        };
        const bool searching = !_search.trimmed().isEmpty();
        inputs.emptyState = [searching]() -> QWidget* {
            auto* empty = new AppEmptyState(searching ? QStringLiteral("No one matches") : QStringLiteral("No one here yet"),
                                            AppEmptyStateVariant::compact);
            if (searching)
                empty->setMessage(QStringLiteral("Search looks at name, title, expertise and group."));
            return empty;
        };
        inputs.header = []() -> QWidget* {
            auto* header = new QWidget;
            auto* line = new QHBoxLayout(header);
            line->setContentsMargins(44, 0, 12, 0);
            line->setSpacing(0);
            line->addWidget(peopleDim(QStringLiteral("Person")), 1);
            auto* groupsTitle = peopleDim(QStringLiteral("Groups"));
            groupsTitle->setFixedWidth(224);
            line->addWidget(groupsTitle);
            line->addSpacing(12);
            auto* joinedTitle = peopleDim(QStringLiteral("Joined"));
            joinedTitle->setFixedWidth(96);
            line->addWidget(joinedTitle);
            auto* roleTitle = peopleDim(QStringLiteral("Role"));
            roleTitle->setFixedWidth(144);
            roleTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(roleTitle);
            return header;
        };
        inputs.cellsFor = [groupNames, now](const TeamMember& person) -> QWidget* {
            auto* cells = new QWidget;
            auto* line = new QHBoxLayout(cells);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
            line->addWidget(peopleGroupsCell(groupNames.value(person.userId)));
            auto* joined = peopleDim(joinedLabel(person, now));
            joined->setObjectName(QStringLiteral("people-joined"));
            joined->setFixedWidth(96);
            line->addWidget(joined);
            return cells;
        };
        inputs.captionFor = [groupNames](const TeamMember& person) -> std::optional<QString> {
            const QStringList names = groupNames.value(person.userId);
            return names.isEmpty() ? std::nullopt : std::optional<QString>(names.join(QStringLiteral(", ")));
        };
        _card = new WorkspaceAccessCard(state, std::move(inputs), content);
        column->addWidget(_card);
        if (!people.isEmpty()) {
            _footer = peopleFooter(people, int(shown.size()));
            auto* footer = peopleDim(_footer);
            footer->setObjectName(QStringLiteral("people-footer"));
            column->addWidget(footer);
        }
    }
    _content = content;
    _column->insertWidget(1, _content);
}

QCoro::Task<void> PeopleDirectory::message(TeamMember person)
{
    if (!_state)
        co_return;
    QPointer<PeopleDirectory> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    StateContainer& state = *_state;
    const QString name = prettyDisplayName(person.displayName.value_or(QString()));
    const auto refusal = [snacks, name](std::exception_ptr error) {
        QString text = QStringLiteral("Couldn't open a chat with ") + name + QLatin1Char('.');
        if (const std::optional<QString> own = forbiddenRoomMessage(error))
            text = *own;
        if (snacks)
            snacks->show(SnackBarRequest{text, {}, {}, 4000});
    };
    if (!state.read(chatProvider).actions().conversations().listedDirectChat(person.userId)) {
        _inProgress = person.userId;
        rebuild();
    }
    try {
        ConversationStarts::DirectChatOptions options;
        options.name = name;
        options.onRefused = refusal;
        const ChatRoom room = co_await state.read(chatProvider).actions().conversations().findOrCreateDirectChat(person.userId, options);
        if (!self)
            co_return;
        co_await openRoomFrom(self, state, room.id);
    } catch (...) {
        refusal(std::current_exception());
    }
    if (self && self->_inProgress == person.userId) {
        self->_inProgress.reset();
        self->rebuild();
    }
}

QCoro::Task<void> PeopleDirectory::call(TeamMember person)
{
    if (!_state)
        co_return;
    QPointer<PeopleDirectory> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    StateContainer& state = *_state;
    _inProgress = person.userId;
    rebuild();
    try {
        ConversationStarts::DirectChatOptions options;
        options.name = prettyDisplayName(person.displayName.value_or(QString()));
        options.serverFirst = true;
        const ChatRoom room = co_await state.read(chatProvider).actions().conversations().findOrCreateDirectChat(person.userId, options);
        if (!self)
            co_return;
        co_await openRoomFrom(self, state, room.id);
        if (!self)
            co_return;
        co_await state.read(chatProvider).actions().conversations().initiateCall();
    } catch (...) {
        QString text = QStringLiteral("Couldn't start the call. Please try again.");
        if (const std::optional<QString> own = forbiddenRoomMessage(std::current_exception()))
            text = *own;
        if (snacks)
            snacks->show(SnackBarRequest{text, {}, {}, 4000});
    }
    if (self && self->_inProgress == person.userId) {
        self->_inProgress.reset();
        self->rebuild();
    }
}

QCoro::Task<void> PeopleDirectory::reachViaAgent()
{
    if (!_state)
        co_return;
    QPointer<PeopleDirectory> self(this);
    StateContainer& state = *_state;
    const std::optional<QString> room = co_await wendoRoomId(QPointer<QWidget>(this), state);
    if (room && self)
        co_await openRoomFrom(self, state, *room);
}

void PeopleDirectory::editSkills(const TeamMember& person)
{
    if (!_state || !_workspaceId)
        return;
    QPointer<StateContainer> container = _state;
    const QString workspaceId = *_workspaceId;
    const QString userId = person.userId;
    EditSkillsSheet::open(this, prettyDisplayName(person.displayName.value_or(QString())), person.skills,
                          [container, workspaceId, userId](QStringList skills) -> QCoro::Task<bool> {
                              if (!container)
                                  co_return false;
                              co_return co_await saveMemberSkills(*container, workspaceId, userId, skills);
                          });
}

QCoro::Task<void> PeopleDirectory::leave()
{
    if (!_state || !_workspaceId)
        co_return;
    QPointer<PeopleDirectory> self(this);
    const std::optional<Team> team = workspaceTeam();
    const QString workspaceId = *_workspaceId;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const QString leaving = team ? team->name : QStringLiteral("this workspace");
    const bool yes = co_await confirmAdaptive(this, QStringLiteral("Leave ") + leaving + QLatin1Char('?'),
                                              QStringLiteral("You lose access to its rooms, tasks and documents."),
                                              QStringLiteral("Leave"), options);
    if (!yes || !self || !self->_state)
        co_return;
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    std::optional<QString> refusal;
    try {
        const std::optional<BackendError> failed = co_await self->_state->read(teamNotifierProvider).leaveTeam(workspaceId);
        if (failed)
            refusal = failed->refusalMessage().value_or(QStringLiteral("Couldn't leave the workspace"));
    } catch (...) {
        // Signed out meanwhile: told like a failure.
        refusal = QStringLiteral("Couldn't leave the workspace");
        logCaughtFailure(lcPeopleDirectory(), "leaving the workspace", QtDebugMsg);
    }
    if (refusal) {
        if (snacks)
            snacks->show(SnackBarRequest{*refusal, {}, {}, 4000});
        co_return;
    }
    if (self)
        if (RouterView* router = routerViewAbove(self))
            router->go(QStringLiteral("/tasks"));
}

PeopleScreen::PeopleScreen(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("people-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _directory = new PeopleDirectory(state);
    column->addWidget(new TeamSection(state, TeamTab::people, _directory, this));
}

void PeopleScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_claimed)
        return;
    _claimed = true;
    QPointer<PeopleScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_state)
            self->_state->read(navigationProvider).setActiveFeature(QStringLiteral("community"), QStringLiteral("people"));
    });
}

} // namespace tolvik
