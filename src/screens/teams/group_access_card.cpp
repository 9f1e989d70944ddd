#include "screens/teams/group_access_card.h"

#include "core/text/display_names.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/move_to_group_panel.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/people/skill_tag.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcGroupAccessCard, "tolvik.groups.card")

constexpr char32_t kGroupAccessMoveGlyph = 0xE049; // arrow-right

bool groupAccessLeadRole(TeamMemberRole role)
{
    return role == TeamMemberRole::owner || role == TeamMemberRole::admin;
}

QList<AccessLevelOption> groupAccessLevels()
{
    AccessLevelOption member;
    member.level = AccessLevel::Member;
    member.label = QStringLiteral("Member");
    member.description = QStringLiteral("In the group and its chat");
    AccessLevelOption lead;
    lead.level = AccessLevel::Manager;
    lead.label = QStringLiteral("Lead");
    lead.description = QStringLiteral("Can change the group and who is in it");
    return {member, lead};
}

QString groupAccessName(const TeamMember& person)
{
    return prettyDisplayName(person.displayName.value_or(QString()));
}

} // namespace

std::optional<QString> groupAccessDetail(const TeamMember& person, const std::optional<GroupPersonStanding>& standing)
{
    QStringList parts;
    if (person.title && !person.title->isEmpty())
        parts << *person.title;
    if (standing && !standing->via.isEmpty())
        parts << QStringLiteral("via ") + standing->via.join(QStringLiteral(", "));
    if (standing && !standing->leads.isEmpty())
        parts << QStringLiteral("Leads ") + standing->leads.join(QStringLiteral(", "));
    for (const QString& skill : person.skills)
        parts << SkillTag::label(skill);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

GroupAccessCard::GroupAccessCard(GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent)
    : GroupPeopleCard(parent), _inputs(std::move(inputs)), _writes(std::move(writes))
{
    setObjectName(QStringLiteral("group-access-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _card = new AccessCard(AccessCardConfig{}, this);
    column->addWidget(_card);
    rebuild();
}

GroupAccessCard::~GroupAccessCard() = default;

void GroupAccessCard::setInputs(GroupAccessCardInputs inputs)
{
    if (inputs.group.id != _inputs.group.id)
        _local = GroupAccessLocal{};
    else if (inputs.people != _inputs.people)
        _local.reconcile(inputs.people);
    _inputs = std::move(inputs);
    rebuild();
}

QList<TeamMember> GroupAccessCard::members() const
{
    QList<TeamMember> shown = _local.effective(_inputs.people);
    // A role changed here shows on someone added here too.
    for (TeamMember& person : shown) {
        const auto role = _local.roles.constFind(person.userId);
        if (role != _local.roles.constEnd())
            person.role = *role;
    }
    return shown;
}

void GroupAccessCard::forget(const QString& userId)
{
    _local.forget(userId);
    rebuild();
}

void GroupAccessCard::openAddSheet()
{
    _card->openAddSheet();
}

bool GroupAccessCard::beneath(const QString& userId) const
{
    const auto found = _inputs.standing.constFind(userId);
    return found != _inputs.standing.constEnd() && !found->via.isEmpty();
}

GroupStanding GroupAccessCard::prior(const AccessRow& row) const
{
    return GroupStanding{beneath(row.id), row.level == AccessLevel::Manager};
}

AccessRow GroupAccessCard::rowFor(const TeamMember& person) const
{
    AccessRow row;
    row.id = person.userId;
    row.userId = person.userId;
    row.name = groupAccessName(person);
    row.avatarUrl = person.avatarUrl;
    const auto standing = _inputs.standing.constFind(person.userId);
    row.detail = groupAccessDetail(person, standing == _inputs.standing.constEnd()
                                               ? std::nullopt
                                               : std::optional<GroupPersonStanding>(*standing));
    row.level = groupAccessLeadRole(person.role) ? AccessLevel::Manager : AccessLevel::Member;
    row.isYou = _inputs.myUserId && person.userId == *_inputs.myUserId;
    row.isGuest = person.role == TeamMemberRole::guest;
    row.canChangeLevel =
        _inputs.mayManage && person.role != TeamMemberRole::guest && person.role != TeamMemberRole::owner;
    row.canRemove = _inputs.mayManage && !row.isYou && person.role != TeamMemberRole::owner && !beneath(person.userId);
    return row;
}

void GroupAccessCard::rebuild()
{
    AccessCardConfig config;
    config.subjectName = _inputs.group.name;
    config.levelOptions = groupAccessLevels();
    config.layout = AccessCardLayout::Roster;
    config.title = QStringLiteral("People");
    config.addLabel = QStringLiteral("Add people");
    config.canAdd = _inputs.mayManage;
    config.presence = _inputs.presence;
    AccessSection leads{std::nullopt, QStringLiteral("leads"), QStringLiteral("Leads"), {}};
    AccessSection members{std::nullopt, QStringLiteral("members"), QStringLiteral("Members"), {}};
    AccessSection guests{QStringLiteral("In the group's chat only"), QStringLiteral("guests"), QStringLiteral("Guests"), {}};
    for (const TeamMember& person : this->members()) {
        if (groupAccessLeadRole(person.role))
            leads.rows.append(rowFor(person));
        else if (person.role == TeamMemberRole::guest)
            guests.rows.append(rowFor(person));
        else
            members.rows.append(rowFor(person));
    }
    config.sections = {leads, members, guests};

    QPointer<GroupAccessCard> self(this);
    bindAccessCardOperations(config, self);
    config.menuExtrasFor = [self](const AccessRow& row) -> AccessCardConfig::MenuExtras {
        if (!self || !self->_inputs.mayManage || row.isGuest || self->beneath(row.id))
            return {};
        return [self, row](AnchoredMenuController& controller) {
            auto* entry = new MenuRow(QStringLiteral("Move to another group"));
            entry->setLeading(MenuMark::ofGlyph(kGroupAccessMoveGlyph));
            entry->setObjectName(QStringLiteral("group-move-") + row.id);
            QObject::connect(entry, &AppInteraction::tapped, entry, [&controller, self, row] {
                controller.close();
                if (self)
                    spawn(self->move(row), "groups.card move");
            });
            return QList<QWidget*>{entry};
        };
    };
    if (_inputs.shareHistorySwitch) {
        config.addControls = [self](const QList<AccessCandidate>& listed) -> QWidget* {
            if (!self || listed.isEmpty() || !self->_inputs.shareHistorySwitch)
                return nullptr;
            QWidget* control = self->_inputs.shareHistorySwitch(self->_shareHistory, [self](bool on) {
                if (self)
                    self->_shareHistory = on;
            });
            if (control)
                control->setObjectName(QStringLiteral("group-share-history"));
            return control;
        };
    }
    // A row's menu follows the row, the viewer's right to manage and who is held beneath.
    std::pair<bool, GroupStandingMap> menusFrom{_inputs.mayManage, _inputs.standing};
    if (_menusFrom == menusFrom)
        config.extrasChanged = QSet<QString>{};
    _menusFrom = std::move(menusFrom);
    _card->setConfig(std::move(config));
}

QCoro::Task<QList<AccessCandidate>> GroupAccessCard::candidates(QString query)
{
    QSet<QString> inGroup;
    for (const TeamMember& person : members())
        inGroup.insert(person.userId);
    const QString q = query.trimmed().toLower();
    QList<AccessCandidate> found;
    for (const TeamMember& person : _inputs.workspacePeople) {
        if (inGroup.contains(person.userId))
            continue;
        const QString name = groupAccessName(person);
        if (!q.isEmpty() && !name.toLower().contains(q) && !person.title.value_or(QString()).toLower().contains(q))
            continue;
        AccessCandidate candidate;
        candidate.id = person.userId;
        candidate.name = name;
        candidate.avatarUrl = person.avatarUrl;
        candidate.detail = person.title;
        if (person.role == TeamMemberRole::guest)
            candidate.note = QStringLiteral("In the group's chat, as a guest");
        candidate.level = AccessLevel::Member;
        found.append(candidate);
    }
    co_return found;
}

QCoro::Task<void> GroupAccessCard::optimistic(QString failureText, std::function<QCoro::Task<bool>()> write,
                                              std::function<void()> apply, std::function<void()> revert)
{
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<GroupAccessCard> self(this);
    apply();
    rebuild();
    bool written = false;
    try {
        written = co_await write();
    } catch (...) {
        logCaughtFailure(lcGroupAccessCard(), "a group membership write");
        written = false;
    }
    if (written)
        co_return;
    if (self) {
        revert();
        self->rebuild();
    }
    if (snacks) {
        snacks->dismissCurrent();
        SnackBarRequest notice;
        notice.text = failureText;
        notice.actionLabel = QStringLiteral("Retry");
        notice.durationMs = 0;
        notice.yieldsToNext = true;
        notice.onAction = [self, failureText, write, apply, revert] {
            if (!self)
                return;
            spawn(
                [](QPointer<GroupAccessCard> card, QString text, std::function<QCoro::Task<bool>()> again,
                   std::function<void()> redo, std::function<void()> undo) -> QCoro::Task<void> {
                    if (!card)
                        co_return;
                    try {
                        co_await card->optimistic(text, again, redo, undo);
                    } catch (...) {
                        logCaughtFailure(lcGroupAccessCard(), "retrying a group membership write", QtDebugMsg);
                    }
                }(self, failureText, write, apply, revert),
                "groups.card retry");
        };
        snacks->show(std::move(notice));
    }
    throw std::runtime_error(failureText.toStdString());
}

QCoro::Task<void> GroupAccessCard::add(AccessCandidate candidate, AccessLevel level)
{
    (void)level; // a group candidate joins as a member; a lead is a later change
    std::optional<TeamMember> person;
    for (const TeamMember& listed : _inputs.workspacePeople) {
        if (listed.userId == candidate.id) {
            person = listed;
            break;
        }
    }
    const bool share = _inputs.shareHistorySwitch ? _shareHistory : false;
    std::optional<TeamMember> prepared;
    if (person) {
        prepared = person->copyWith(person->role == TeamMemberRole::guest ? TeamMemberRole::guest : TeamMemberRole::member,
                                    _inputs.group.id);
    }
    const QString userId = candidate.id;
    const QString name = candidate.name;
    const auto adding = _writes.add;
    auto callback = [adding, userId, name, share]() -> QCoro::Task<bool> {
        if (!adding)
            co_return false;
        co_return co_await adding(userId, name, share);
    };
    auto apply = [this, prepared] {
        if (prepared)
            _local.addPerson(*prepared);
    };
    auto revert = [this, userId] { _local.dropAdded(userId); };
    co_await optimistic(QStringLiteral("Couldn't add them"), std::move(callback), std::move(apply), std::move(revert));
}

QCoro::Task<void> GroupAccessCard::setLevel(AccessRow row, AccessLevel level)
{
    if (level == row.level)
        co_return;
    const bool lead = level == AccessLevel::Manager;
    const GroupStanding before = prior(row);
    const auto earlier = _local.roles.constFind(row.id);
    const std::optional<TeamMemberRole> previous =
        earlier == _local.roles.constEnd() ? std::nullopt : std::optional<TeamMemberRole>(*earlier);
    const auto setting = _writes.setLead;
    const QString userId = row.id;
    const QString name = row.name;
    auto step = [setting, userId, name, lead, before]() -> QCoro::Task<bool> {
        if (!setting)
            co_return false;
        co_return co_await setting(userId, name, lead, before);
    };
    auto apply = [this, userId, lead] { _local.roles.insert(userId, lead ? TeamMemberRole::admin : TeamMemberRole::member); };
    auto revert = [this, userId, previous] {
        if (previous)
            _local.roles.insert(userId, *previous);
        else
            _local.roles.remove(userId);
    };
    co_await optimistic(QStringLiteral("Couldn't change the role"), std::move(step), std::move(apply), std::move(revert));
}

QCoro::Task<void> GroupAccessCard::remove(AccessRow row)
{
    const GroupStanding before = prior(row);
    const auto removing = _writes.remove;
    const QString userId = row.id;
    const QString name = row.name;
    auto work = [removing, userId, name, before]() -> QCoro::Task<bool> {
        if (!removing)
            co_return false;
        co_return co_await removing(userId, name, before);
    };
    auto apply = [this, userId] { _local.hidden.insert(userId); };
    auto revert = [this, userId] { _local.hidden.remove(userId); };
    co_await optimistic(QStringLiteral("Couldn't remove them"), std::move(work), std::move(apply), std::move(revert));
}

QCoro::Task<void> GroupAccessCard::move(AccessRow row)
{
    QPointer<GroupAccessCard> self(this);
    std::optional<Team> target;
    if (_writes.pickTarget)
        target = co_await _writes.pickTarget(this, _inputs.group, _inputs.groups, row.name);
    else
        target = co_await showMoveToGroupPanel(this, _inputs.group, _inputs.groups, row.name);
    if (!target || !self)
        co_return;
    const GroupStanding before = self->prior(row);
    const auto moving = self->_writes.move;
    const QString userId = row.id;
    const QString name = row.name;
    const GroupRef to{target->id, target->name};
    try {
        auto job = [moving, userId, name, to, before]() -> QCoro::Task<bool> {
            if (!moving)
                co_return false;
            co_return co_await moving(userId, name, to, before);
        };
        auto apply = [card = self.data(), userId] { card->_local.hidden.insert(userId); };
        auto revert = [card = self.data(), userId] { card->_local.hidden.remove(userId); };
        co_await self->optimistic(QStringLiteral("Couldn't move them"), std::move(job), std::move(apply), std::move(revert));
    } catch (...) {
        logCaughtFailure(lcGroupAccessCard(), "moving someone to another group", QtDebugMsg);
    }
}

} // namespace tolvik
