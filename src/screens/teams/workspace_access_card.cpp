#include "screens/teams/workspace_access_card.h"

#include "core/features/app_feature.h"
#include "core/text/display_names.h"
#include "models/user/people_search_rules.h"
#include "models/user/user.h"
#include "providers/presence/presence_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/member_history_shares_notifier.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/invite_follow.h"
#include "models/teams/team_writes.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/people/skill_tag.h"
#include "screens/teams/member_history.h"

#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kWorkspaceAccessTransferGlyph = 0xE1D6; // crown
constexpr char32_t kWorkspaceAccessGuestGlyph = 0xE1A1;    // user-minus
constexpr char32_t kWorkspaceAccessMemberGlyph = 0xE1A0;   // user-check
constexpr char32_t kWorkspaceAccessHistoryGlyph = 0xE1F5;  // history

const QString& workspaceAccessTransferLabel()
{
    static const QString label = QStringLiteral("Transfer ownership");
    return label;
}

QString workspaceAccessSubject(const std::optional<QString>& name)
{
    return name.value_or(QStringLiteral("this workspace"));
}

[[noreturn]] void workspaceAccessRefuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString workspaceAccessAnswerError(const Json& answer, const QString& fallback)
{
    const std::optional<QString> error = JsonRead::text(answer, "error");
    return error && !error->isEmpty() ? *error : fallback;
}

bool workspaceAccessManagerRole(TeamMemberRole role)
{
    return role == TeamMemberRole::owner || role == TeamMemberRole::admin;
}

// Whether the viewer may change this member's role or remove them.
bool workspaceAccessChangeable(const WorkspaceAccessCardInputs& inputs, const TeamMember& member)
{
    return inputs.canManage && member.userId != inputs.viewerId && member.role != TeamMemberRole::owner
           && member.userId != inputs.lockedMemberId;
}

QList<AccessLevelOption> workspaceAccessLevels()
{
    AccessLevelOption viewer;
    viewer.level = AccessLevel::Viewer;
    viewer.enabled = false;
    viewer.description = QStringLiteral("A workspace has no read-only seat");
    AccessLevelOption member;
    member.level = AccessLevel::Member;
    member.label = QStringLiteral("Member");
    member.description = QStringLiteral("Works in the workspace's tasks, documents and rooms.");
    AccessLevelOption manager;
    manager.level = AccessLevel::Manager;
    manager.label = QStringLiteral("Admin");
    manager.description = QStringLiteral("Can invite people, change their roles and run the workspace.");
    return {viewer, member, manager};
}

} // namespace

std::optional<QString> workspaceAccessDetail(const TeamMember& member, const std::optional<Instant>& historyStart)
{
    QStringList parts;
    if (member.role == TeamMemberRole::owner)
        parts << QStringLiteral("owner");
    if (member.title && !member.title->isEmpty())
        parts << *member.title;
    for (const QString& skill : member.skills)
        parts << SkillTag::label(skill);
    if (const std::optional<QString> history = historyStartLabel(historyStart))
        parts << *history;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QStringList workspaceAccessMenuEntries(const WorkspaceAccessCardInputs& inputs, const TeamMember& member,
                                       bool hasHistoryStart)
{
    QStringList entries;
    const bool owner = member.role == TeamMemberRole::owner;
    const bool viewer = member.userId == inputs.viewerId;
    if (inputs.viewerIsOwner && !owner && !viewer)
        entries << workspaceAccessTransferLabel();
    if (!owner && !viewer && member.userId != inputs.lockedMemberId && (inputs.viewerIsOwner || inputs.canManage))
        entries << (member.role == TeamMemberRole::guest ? QStringLiteral("Make a full member")
                                                         : QStringLiteral("Make a guest"));
    if (inputs.canManage && hasHistoryStart)
        entries << QStringLiteral("Share full workspace history");
    return entries;
}

WorkspaceAccessCard::WorkspaceAccessCard(StateContainer& state, WorkspaceAccessCardInputs inputs, QWidget* parent)
    : QWidget(parent), _state(&state), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("workspace-access-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _card = new AccessCard(AccessCardConfig{}, this);
    column->addWidget(_card);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)), this,
           [this](const FeaturePolicyDecision&) { rebuild(); });
    rebuild();
}

WorkspaceAccessCard::~WorkspaceAccessCard() = default;

void WorkspaceAccessCard::setInputs(WorkspaceAccessCardInputs inputs)
{
    if (inputs.teamId != _inputs.teamId) {
        _pendingRoles.clear();
        _removing.clear();
    } else {
        QMap<QString, TeamMemberRole> roles;
        for (const WorkspaceAccessSection& section : inputs.sections) {
            for (const TeamMember& member : section.members)
                roles.insert(member.userId, member.role);
        }
        // A pending role the refreshed members carry is settled; another stays shown.
        for (auto it = _pendingRoles.begin(); it != _pendingRoles.end();) {
            const auto now = roles.constFind(it.key());
            if (now != roles.constEnd() && *now == it.value())
                it = _pendingRoles.erase(it);
            else
                ++it;
        }
        for (auto it = _removing.begin(); it != _removing.end();) {
            if (!roles.contains(*it))
                it = _removing.erase(it);
            else
                ++it;
        }
    }
    _inputs = std::move(inputs);
    rebuild();
}

bool WorkspaceAccessCard::historyAllowed() const
{
    return _state && _state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible;
}

std::optional<Instant> WorkspaceAccessCard::historyStartOf(const TeamMember& member) const
{
    if (!historyAllowed() || _inputs.teamId.isEmpty())
        return std::nullopt;
    return _state->read(memberHistorySharesProvider(_inputs.teamId)).historyStartOf(member);
}

std::optional<TeamMember> WorkspaceAccessCard::memberOf(const QString& userId) const
{
    for (const WorkspaceAccessSection& section : _inputs.sections) {
        for (const TeamMember& member : section.members) {
            if (member.userId != userId)
                continue;
            const auto pending = _pendingRoles.constFind(userId);
            return pending == _pendingRoles.constEnd() ? member : member.copyWith(*pending);
        }
    }
    return std::nullopt;
}

void WorkspaceAccessCard::rebuild(std::optional<QSet<QString>> touched)
{
    if (!_state)
        return;
    delete _historyWatch;
    _historyWatch = nullptr;
    if (historyAllowed() && !_inputs.teamId.isEmpty()) {
        _historyWatch = new QObject(this);
        listen(_state->read(memberHistorySharesProvider(_inputs.teamId)), _historyWatch,
               [this](const MemberHistoryShares&) { QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection); });
    }

    AccessCardConfig card;
    card.subjectName = workspaceAccessSubject(_inputs.workspaceName);
    card.levelOptions = workspaceAccessLevels();
    card.title = QStringLiteral("Access");
    card.subtitle = QStringLiteral("Invite only");
    card.addLabel = QStringLiteral("Add people, groups or agents");
    card.canAdd = _inputs.canManage;
    card.layout = AccessCardLayout::Card;
    card.emptyView = _inputs.emptyState;
    card.tableHeader = _inputs.header;
    card.presence = _state ? &_state->read(userStatusesProvider) : nullptr;
    for (const WorkspaceAccessSection& section : _inputs.sections) {
        AccessSection shown;
        shown.caption = section.caption;
        shown.key = section.key;
        shown.label = section.title;
        for (const TeamMember& listed : section.members) {
            if (_removing.contains(listed.userId))
                continue;
            const auto pending = _pendingRoles.constFind(listed.userId);
            const TeamMember member = pending == _pendingRoles.constEnd() ? listed : listed.copyWith(*pending);
            AccessRow row;
            row.id = member.userId;
            row.userId = member.userId;
            row.name = prettyDisplayName(member.displayName.value_or(QString()));
            row.avatarUrl = member.avatarUrl;
            row.detail = workspaceAccessDetail(member, historyStartOf(member));
            row.level = workspaceAccessManagerRole(member.role) ? AccessLevel::Manager : AccessLevel::Member;
            row.isYou = member.userId == _inputs.viewerId;
            row.isGuest = member.role == TeamMemberRole::guest;
            row.canChangeLevel = workspaceAccessChangeable(_inputs, member);
            row.canRemove = row.canChangeLevel;
            shown.rows.append(row);
        }
        card.sections.append(shown);
    }

    QPointer<WorkspaceAccessCard> self(this);
    bindAccessCardOperations(card, self);
    card.removeConfirmation = [](const AccessRow& row) -> std::optional<QString> {
        return row.name + QStringLiteral(" loses access to this workspace's tasks, documents and rooms.");
    };
    card.trailingFor = [self](const AccessRow& row) -> QWidget* {
        if (!self || !self->_inputs.trailingFor)
            return nullptr;
        const std::optional<TeamMember> member = self->memberOf(row.id);
        return member ? self->_inputs.trailingFor(*member) : nullptr;
    };
    card.cellsFor = [self](const AccessRow& row) -> QWidget* {
        if (!self || !self->_inputs.cellsFor)
            return nullptr;
        const std::optional<TeamMember> member = self->memberOf(row.id);
        return member ? self->_inputs.cellsFor(*member) : nullptr;
    };
    card.captionFor = [self](const AccessRow& row) -> std::optional<QString> {
        if (!self || !self->_inputs.captionFor)
            return std::nullopt;
        const std::optional<TeamMember> member = self->memberOf(row.id);
        return member ? self->_inputs.captionFor(*member) : std::nullopt;
    };
    card.menuExtrasFor = [self](const AccessRow& row) -> AccessCardConfig::MenuExtras {
        if (!self)
            return {};
        const std::optional<TeamMember> member = self->memberOf(row.id);
        return member ? self->menuFor(*member) : AccessCardConfig::MenuExtras{};
    };
    card.extrasChanged = std::move(touched);
    _card->setConfig(std::move(card));
}

AccessCardConfig::MenuExtras WorkspaceAccessCard::menuFor(const TeamMember& member)
{
    const AccessCardConfig::MenuExtras own = _inputs.menuFor ? _inputs.menuFor(member) : AccessCardConfig::MenuExtras{};
    const QStringList entries = workspaceAccessMenuEntries(_inputs, member, historyStartOf(member).has_value());
    if (!own && entries.isEmpty())
        return {};
    QPointer<WorkspaceAccessCard> self(this);
    return [self, own, entries, member](AnchoredMenuController& controller) {
        QList<QWidget*> rows = own ? own(controller) : QList<QWidget*>{};
        for (const QString& entry : entries) {
            auto* row = new MenuRow(entry);
            std::function<void()> act;
            if (entry == workspaceAccessTransferLabel()) {
                row->setLeading(MenuMark::ofGlyph(kWorkspaceAccessTransferGlyph));
                act = [self, member] {
                    if (self)
                        spawn(self->transferOwnership(member), "teams.access transfer");
                };
            } else if (entry == QLatin1String("Make a guest")) {
                row->setLeading(MenuMark::ofGlyph(kWorkspaceAccessGuestGlyph));
                act = [self, member] {
                    if (self)
                        spawn(self->roleAction(member, TeamMemberRole::guest, QStringLiteral("Made a guest"),
                                               QStringLiteral("Failed to update role")),
                              "teams.access guest");
                };
            } else if (entry == QLatin1String("Make a full member")) {
                row->setLeading(MenuMark::ofGlyph(kWorkspaceAccessMemberGlyph));
                act = [self, member] {
                    if (self)
                        spawn(self->roleAction(member, TeamMemberRole::member, QStringLiteral("Made a full member"),
                                               QStringLiteral("Failed to update role")),
                              "teams.access member");
                };
            } else {
                row->setLeading(MenuMark::ofGlyph(kWorkspaceAccessHistoryGlyph));
                act = [self, member] {
                    if (!self || !self->_state)
                        return;
                    spawn(
                        [](QPointer<WorkspaceAccessCard> card, TeamMember person) -> QCoro::Task<void> {
                            const QString teamId = card->_inputs.teamId;
                            const std::optional<QString> text =
                                co_await confirmShareFullHistory(card, *card->_state, person, teamId);
                            if (card && text)
                                card->snack(*text);
                        }(self, member),
                        "teams.access history");
                };
            }
            row->setObjectName(QStringLiteral("workspace-access-menu-") + entry);
            QObject::connect(row, &AppInteraction::tapped, row, [&controller, act] {
                controller.close();
                act();
            });
            rows.append(row);
        }
        return rows;
    };
}

QCoro::Task<QList<AccessCandidate>> WorkspaceAccessCard::candidates(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.size() < 2 || !_state)
        co_return QList<AccessCandidate>{};
    const std::shared_ptr<const RosterSearchFunction> search =
        _state->read(workspaceRosterSearchProvider).state().function;
    if (!search || !*search)
        co_return QList<AccessCandidate>{};
    QPointer<WorkspaceAccessCard> self(this);
    const std::optional<QString> viewer = _inputs.viewerId;
    const QString teamId = _inputs.teamId;
    const std::optional<QString> workspace = _inputs.workspaceName;
    const QList<User> users = co_await (*search)(trimmed, teamId);
    QList<AccessCandidate> found;
    if (!self)
        co_return found;
    for (const User& user : users) {
        if (user.isAgent() || user.id == viewer)
            continue;
        AccessCandidate candidate;
        candidate.id = user.id;
        candidate.name = user.displayName;
        candidate.avatarUrl = user.avatarUrl;
        candidate.detail = personSearchDetail(user.standing, workspace,
                                              user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
        candidate.note = QStringLiteral("They get an invite to the workspace");
        candidate.level = AccessLevel::Member;
        found.append(candidate);
    }
    co_return found;
}

QCoro::Task<void> WorkspaceAccessCard::add(AccessCandidate candidate, AccessLevel level)
{
    CreateInviteOptions options;
    options.inviteeId = candidate.id;
    options.role = level == AccessLevel::Manager ? QStringLiteral("admin") : QStringLiteral("member");
    const Json answer = co_await inviteToTeam(*_state, _inputs.teamId, options);
    if (!JsonRead::boolean(answer, "success").value_or(false))
        workspaceAccessRefuse(workspaceAccessAnswerError(answer, QStringLiteral("Couldn't send the invite")));
}

QCoro::Task<void> WorkspaceAccessCard::setLevel(AccessRow row, AccessLevel level)
{
    const TeamMemberRole role = level == AccessLevel::Manager ? TeamMemberRole::admin : TeamMemberRole::member;
    co_await setRole(row.id, role, QStringLiteral("Couldn't change the role"));
}

QCoro::Task<void> WorkspaceAccessCard::setRole(QString userId, TeamMemberRole role, QString failureText)
{
    QPointer<WorkspaceAccessCard> self(this);
    QPointer<StateContainer> state = _state;
    const QString teamId = _inputs.teamId;
    _pendingRoles.insert(userId, role);
    rebuild(QSet<QString>{userId});
    const Json answer = co_await changeTeamMemberRole(*_state, teamId, userId, teamMemberRoleWire(role));
    if (JsonRead::boolean(answer, "success").value_or(false)) {
        if (state)
            invalidateTeamDetail(*state, teamId);
        co_return;
    }
    if (self && self->_inputs.teamId == teamId) {
        self->_pendingRoles.remove(userId);
        self->rebuild(QSet<QString>{userId});
    }
    workspaceAccessRefuse(workspaceAccessAnswerError(answer, failureText));
}

QCoro::Task<void> WorkspaceAccessCard::roleAction(TeamMember member, TeamMemberRole role, QString success,
                                                  QString failure)
{
    // Taken first: the outcome is told even when the card has gone.
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    std::exception_ptr refused;
    try {
        co_await setRole(member.userId, role, failure);
    } catch (...) {
        refused = std::current_exception();
    }
    if (host)
        host->show(SnackBarRequest{refused ? accessFailureText(refused) : success, {}, {}, 4000});
}

QCoro::Task<void> WorkspaceAccessCard::transferOwnership(TeamMember member)
{
    QPointer<WorkspaceAccessCard> self(this);
    const QString name = prettyDisplayName(member.displayName.value_or(QString()));
    ConfirmAdaptiveOptions options;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Make ") + name + QStringLiteral(" the owner?"),
        QStringLiteral("They take over ") + workspaceAccessSubject(_inputs.workspaceName)
            + QStringLiteral(". Only an owner can hand ownership on, so you cannot take it back yourself."),
        workspaceAccessTransferLabel(), std::move(options));
    if (!confirmed || !self)
        co_return;
    co_await self->roleAction(member, TeamMemberRole::owner, QStringLiteral("Ownership transferred"),
                              QStringLiteral("Couldn't transfer ownership"));
}

QCoro::Task<void> WorkspaceAccessCard::remove(AccessRow row)
{
    QPointer<WorkspaceAccessCard> self(this);
    if (!_state)
        co_return;
    const QString teamId = _inputs.teamId;
    TeamNotifier& commands = _state->read(teamNotifierProvider);
    _removing.insert(row.id);
    rebuild(QSet<QString>{row.id});
    const bool removed = co_await commands.removeMember(teamId, row.id);
    if (removed)
        co_return;
    if (self && self->_inputs.teamId == teamId) {
        self->_removing.remove(row.id);
        self->rebuild(QSet<QString>{row.id});
    }
    workspaceAccessRefuse(QStringLiteral("Couldn't remove them"));
}

void WorkspaceAccessCard::snack(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace tolvik
