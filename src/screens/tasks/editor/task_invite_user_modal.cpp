#include "screens/tasks/editor/task_invite_user_modal.h"

#include "core/colors/domain_colors.h"
#include "core/text/email_address.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_permissions.h"
#include "models/teams/team_member.h"
#include "models/teams/team_writes.h"
#include "providers/auth/signed_in_user.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_assign_users.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/team_providers.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskInviteLog, "tolvik.tasks.invite")

constexpr char32_t kInviteCheckGlyph = 0xE06C;   // check
constexpr char32_t kInviteRemoveGlyph = 0xE1B2;  // x
constexpr char32_t kInviteMailGlyph = 0xE10F;    // mail
constexpr char32_t kInviteUserGlyph = 0xE19F;    // user-x
constexpr char32_t kInviteSparkGlyph = 0xE412;   // sparkles
constexpr double kInviteSelectedMaxHeight = 200;

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

void showSnack(QWidget* from, const QString& text, SnackBarTone tone, qint64 durationMs = 4000)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(from))
        host->show(SnackBarRequest{text, {}, {}, durationMs, tone});
}

QString assignmentName(const TaskAssignment& assignment)
{
    return assignment.userName && !assignment.userName->isEmpty() ? *assignment.userName : QStringLiteral("Unknown");
}

QLabel* inviteText(const QString& text, const QColor& ink, int size, bool bold, QWidget* parent)
{
    QLabel* label = plainTextLabel(text, ink, size, bold, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* checkMark(QWidget* parent)
{
    return new GlyphLabel(kInviteCheckGlyph, 16, [] { return currentTokens().color(ColorRole::Accent); }, parent);
}

// A role chip: filled with the skill's colour when chosen, thinly outlined otherwise.
Pressable* roleChip(const QString& skill, bool chosen, QWidget* parent)
{
    auto* chip = new Pressable(parent);
    chip->setObjectName(QStringLiteral("taskInviteRole-") + skill);
    const QString label = taskInviteSkillLabel(skill);
    chip->setAccessibleName(label);
    chip->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
    const QFont font = AppleTypography::role(chosen ? AppleTypography::semibold() : AppleTypography::regular(), 11).toFont();
    chip->setFixedSize(int(QFontMetricsF(font).horizontalAdvance(label)) + 20, 24);
    chip->setPaint([chip, label, chosen, font, skill](QPainter& painter, const QRectF&, const AppInteractionState& state) {
        // The chip's whole box: a pressable without content has no size of its own.
        const QRectF box(QPointF(0, 0), QSizeF(chip->size()));
        const AppTokens& tokens = currentTokens();
        const QColor tone = SkillColors::forSkill(skill, tokens.brightness);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF pill = box.adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        if (chosen) {
            QColor fill = tone;
            fill.setAlphaF(0.12);
            painter.fillPath(path, fill);
            QColor border = tone;
            border.setAlphaF(0.6);
            painter.setPen(QPen(border, 1));
        } else {
            if (state.hovered || state.pressed)
                painter.fillPath(path, tokens.ink(5));
            painter.setPen(QPen(tokens.ink(15), 1));
        }
        painter.drawPath(path);
        painter.setFont(font);
        painter.setPen(chosen ? tone : tokens.color(ColorRole::TextSecondary));
        painter.drawText(box, Qt::AlignCenter, label);
    });
    return chip;
}

// The one the modal was given, else the window's signed-in user.
std::optional<User> inviteSignedInUser(StateContainer& state, const TaskInviteUserModalDeps& deps)
{
    if (deps.signedInUser)
        return deps.signedInUser();
    return sessionSignedInUser(state);
}

} // namespace

TaskInviteUserModal::TaskInviteUserModal(StateContainer& state, Task task, PanelRoute* route,
                                         TaskInviteUserModalDeps deps, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _task(std::move(task))
    , _deps(std::move(deps))
    , _route(route)
    , _people(new WorkspacePeopleSearch(this))
{
    setObjectName(QStringLiteral("taskInviteUserModal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _search = new AppSearchField(AppSearchFieldVariant::standard, this);
    _search->setObjectName(QStringLiteral("taskInviteSearch"));
    _search->setHintText(QStringLiteral("Search or enter email..."));
    _search->setAutofocus(true);
    _searchSpinner = new AppSpinner(AppSpinnerSize::xs);
    _search->setTrailing(_searchSpinner);
    _searchSpinner->hide();
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) { setSearchText(text); });
    column->addWidget(_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("taskInviteList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(120);
    scroll->viewport()->setAutoFillBackground(false);
    auto* listHost = new QWidget;
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(2);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);

    column->addWidget(new AppSectionDivider(this));
    _inviteTile = new QVBoxLayout;
    _inviteTile->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_inviteTile);

    auto* fill = new AppButton(QStringLiteral("Set up fill with AI"), this);
    fill->setObjectName(QStringLiteral("taskInviteAiFill"));
    fill->setVariant(AppButtonVariant::outline);
    fill->setIcon(kInviteSparkGlyph);
    fill->setFullWidth(true);
    connect(fill, &AppInteraction::tapped, this,
            [this] { showSnack(this, QStringLiteral("AI fill coming soon"), SnackBarTone::plain, 4000); });
    column->addWidget(fill);

    auto* selectedScroll = new QScrollArea(this);
    selectedScroll->setObjectName(QStringLiteral("taskInviteSelected"));
    selectedScroll->setWidgetResizable(true);
    selectedScroll->setFrameShape(QFrame::NoFrame);
    selectedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    selectedScroll->viewport()->setAutoFillBackground(false);
    auto* selectedHost = new QWidget;
    _selected = new QVBoxLayout(selectedHost);
    _selected->setContentsMargins(0, 0, 0, 0);
    _selected->setSpacing(6);
    selectedScroll->setWidget(selectedHost);
    _selectedArea = selectedScroll;
    column->addWidget(selectedScroll);

    _assign = new AppButton(QString(), nullptr);
    _assign->setObjectName(QStringLiteral("taskInviteAssign"));
    _assign->setVariant(AppButtonVariant::primary);
    connect(_assign, &AppInteraction::tapped, this, [this] { spawn(assignSelected(), "assigning people to a task"); });

    connect(_people, &PeopleSearchControllerBase::stateChanged, this, [this] { rebuild(); });
    startMembersLoad();
    rebuild();
}

TaskInviteUserModal::~TaskInviteUserModal()
{
    _people->dispose();
    // Never placed in a panel: nobody else owns the assign button.
    if (_assign && !_assign->parent())
        delete _assign.data();
}

AppButton* TaskInviteUserModal::assignButton() const
{
    return _assign.data();
}

std::optional<User> TaskInviteUserModal::currentUser() const
{
    return inviteSignedInUser(*_state, _deps);
}

std::optional<QString> TaskInviteUserModal::currentUserId() const
{
    const std::optional<User> me = currentUser();
    return me ? std::optional<QString>(me->id) : std::nullopt;
}

bool TaskInviteUserModal::canAssign(StateContainer& state, const Task& task, const TaskInviteUserModalDeps& deps)
{
    const std::optional<User> me = inviteSignedInUser(state, deps);
    return me && TaskPermissions::canAssignUsers(task, me->id, state.read(taskProvider).state().tasks);
}

void TaskInviteUserModal::startMembersLoad()
{
    const std::optional<QString>& teamId = _task->teamId;
    if (!teamId || teamId->isEmpty()) {
        _users.clear();
        _isLoading = false;
        return;
    }
    _isLoading = true;
    if (_deps.members) {
        spawn([](QPointer<TaskInviteUserModal> self, std::function<QCoro::Task<QList<TeamMember>>(QString)> read,
                 QString team) -> QCoro::Task<void> {
            std::optional<QList<TeamMember>> members;
            QString failure;
            try {
                QCoro::Task<QList<TeamMember>> reading = read(team);
                members = co_await std::move(reading);
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            if (!self)
                co_return;
            self->_isLoading = false;
            if (members)
                self->applyMemberList(*members);
            else
                showSnack(self, QStringLiteral("Failed to load team members: ") + failure, SnackBarTone::failure);
            self->rebuild();
        }(QPointer<TaskInviteUserModal>(this), _deps.members, *teamId),
              "reading a task's team members");
        return;
    }
    TeamMembersNotifier& members = _state->read(teamMembersProvider(*teamId));
    if (!_loadWatched) {
        _loadWatched = true;
        listen(members, this, [this](const auto&) {
            applyMembers();
            rebuild();
        });
    }
    members.reload();
}

void TaskInviteUserModal::applyMembers()
{
    const std::optional<QString>& teamId = _task->teamId;
    if (!teamId || teamId->isEmpty())
        return;
    const auto& loaded = _state->read(teamMembersProvider(*teamId)).state();
    if (loaded.isLoading)
        return;
    _isLoading = false;
    if (loaded.error) {
        showSnack(this, QStringLiteral("Failed to load team members: ") + *loaded.error, SnackBarTone::failure);
        return;
    }
    if (loaded.value)
        applyMemberList(*loaded.value);
}

void TaskInviteUserModal::applyMemberList(const QList<TeamMember>& list)
{
    TaskInviteMembers members = taskInviteMembers(list, currentUserId(), _task->questTeam);
    _users = std::move(members.users);
    for (auto it = members.skills.cbegin(); it != members.skills.cend(); ++it)
        _memberSkills.insert(it.key(), it.value());
}

void TaskInviteUserModal::setSearchText(const QString& text)
{
    if (_search->text() != text) {
        const QSignalBlocker quiet(_search);
        _search->setValue(text);
    }
    _searchQuery = text;
    _people->searchWorkspace(*_state, text, _task->teamId);
    rebuild();
}

QString TaskInviteUserModal::searchText() const
{
    return _searchQuery;
}

bool TaskInviteUserModal::isSearching() const
{
    return _people->state().loading;
}

QList<User> TaskInviteUserModal::shownUsers() const
{
    return taskInviteShownUsers(_users, _searchQuery, _people->state().results);
}

TaskInviteEmailStatus TaskInviteUserModal::emailStatus() const
{
    const auto& search = _people->state();
    return taskInviteEmailStatus(_searchQuery, search.loading, search.results, currentUserId(), _task->questTeam, _users);
}

std::optional<QString> TaskInviteUserModal::noticeText() const
{
    if (_isLoading || !shownUsers().isEmpty())
        return std::nullopt;
    return taskInviteNotice(emailStatus(), _searchQuery);
}

bool TaskInviteUserModal::offersInviteButton() const
{
    return noticeText() && emailStatus() == TaskInviteEmailStatus::notFound;
}

QString TaskInviteUserModal::inviteTileText() const
{
    if (isEmailAddress(_searchQuery.trimmed()) && !shownUsers().isEmpty())
        return QStringLiteral("Invite ") + _searchQuery + QStringLiteral(" via email");
    return QStringLiteral("Invite people via email");
}

bool TaskInviteUserModal::showsMeRow() const
{
    return currentUser().has_value();
}

QStringList TaskInviteUserModal::assigneeNames() const
{
    QStringList names;
    for (const TaskAssignment& assignment : _task->questTeam)
        names.append(assignmentName(assignment));
    return names;
}

void TaskInviteUserModal::toggleUser(const User& user)
{
    _selection.toggle(user);
    rebuild();
}

void TaskInviteUserModal::tapRole(const QString& userId, const QString& skill)
{
    _selection.tapRole(userId, skill);
    rebuildSelected();
}

void TaskInviteUserModal::rebuild()
{
    _searchSpinner->setVisible(_people->state().loading);
    rebuildList();
    rebuildSelected();
    refreshAssign();
}

QWidget* TaskInviteUserModal::notice()
{
    const TaskInviteEmailStatus status = emailStatus();
    const AppTokens& tokens = currentTokens();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("taskInviteNotice"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(6);
    const bool assigned = status == TaskInviteEmailStatus::assigned;
    const bool set = status != TaskInviteEmailStatus::none;
    auto* icon = new GlyphLabel(
        assigned ? kInviteCheckGlyph : kInviteUserGlyph, 28,
        [assigned] {
            QColor muted = currentTokens().color(ColorRole::TextSecondary);
            muted.setAlphaF(0.5);
            return assigned ? currentTokens().color(ColorRole::Accent) : muted;
        },
        box);
    icon->setBoxSize(QSize(32, 32));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(inviteText(taskInviteNotice(status, _searchQuery),
                                 assigned ? tokens.color(ColorRole::Accent) : tokens.color(ColorRole::TextSecondary), 13,
                                 set, box));
    if (status == TaskInviteEmailStatus::notFound) {
        column->addWidget(inviteText(QStringLiteral("No account found for this email"),
                                     tokens.color(ColorRole::TextSecondary), 11, false, box));
        auto* invite = new AppButton(QStringLiteral("Invite ") + _searchQuery, box);
        invite->setObjectName(QStringLiteral("taskInviteNoticeInvite"));
        invite->setVariant(AppButtonVariant::primary);
        invite->setSize(AppButtonSize::sm);
        invite->setIcon(kInviteMailGlyph);
        invite->setLoading(_isInviting);
        invite->setInteractionEnabled(!_isInviting);
        connect(invite, &AppInteraction::tapped, this,
                [this] { spawn(inviteByEmail(_searchQuery), "inviting to a task's team by e-mail"); });
        column->addWidget(invite, 0, Qt::AlignHCenter);
    }
    return box;
}

void TaskInviteUserModal::rebuildList()
{
    clearLayout(_list);
    QWidget* host = _list->parentWidget();
    const AppTokens& tokens = currentTokens();

    if (!_task->questTeam.isEmpty()) {
        _list->addWidget(plainTextLabel(QStringLiteral("Assignees"), tokens.color(ColorRole::TextSecondary), 12, true, host));
        for (const TaskAssignment& assignment : _task->questTeam) {
            PersonRowConfig row;
            row.name = assignmentName(assignment);
            // An agent is drawn from its stored name; people by their live profile.
            if (!assignment.isAgent())
                row.id = assignment.actorId;
            row.agent = assignment.isAgent();
            row.avatarUrl = assignment.userAvatar;
            auto* remove = new AppIconButton(kInviteRemoveGlyph, QStringLiteral("Remove"));
            remove->setObjectName(QStringLiteral("taskInviteRemoveAssignee"));
            connect(remove, &AppInteraction::tapped, this, [this, assignment] {
                spawn(removeAssignee(assignment), "removing a task's assignee");
            });
            row.trailing = {remove};
            auto* widget = new PersonRow(std::move(row), host);
            widget->setObjectName(QStringLiteral("taskInviteAssignee-") + assignment.actorId);
            _list->addWidget(widget);
        }
        _list->addWidget(new AppSectionDivider(host));
    }

    if (const std::optional<User> me = currentUser()) {
        PersonRowConfig row;
        row.name = QStringLiteral("Me");
        row.avatarUrl = me->avatarUrl;
        // The user's own picture and initials beside the plain "Me".
        PersonAvatarConfig avatar;
        avatar.name = me->displayName.isEmpty() ? me->email : me->displayName;
        avatar.id = me->id;
        avatar.avatarUrl = me->avatarUrl.value_or(QString());
        avatar.diameter = PersonRow::kAvatarSize;
        row.avatar = new PersonAvatar(avatar);
        if (!me->email.isEmpty())
            row.detail = me->email;
        if (_selection.isSelected(me->id))
            row.trailing = {checkMark(nullptr)};
        row.onTap = [this, user = *me] { toggleUser(user); };
        auto* widget = new PersonRow(std::move(row), host);
        widget->setObjectName(QStringLiteral("taskInviteMe"));
        _list->addWidget(widget);
    }

    const QList<User> shown = shownUsers();
    if (_isLoading) {
        _list->addWidget(new AppSpinner(AppSpinnerSize::sm, host), 0, Qt::AlignHCenter);
    } else if (!shown.isEmpty()) {
        for (const User& user : shown) {
            PersonRowConfig row;
            row.name = user.displayName;
            row.id = user.id;
            row.avatarUrl = user.avatarUrl;
            if (!user.email.isEmpty())
                row.detail = user.email;
            if (_selection.isSelected(user.id))
                row.trailing = {checkMark(nullptr)};
            row.onTap = [this, user] { toggleUser(user); };
            auto* widget = new PersonRow(std::move(row), host);
            widget->setObjectName(QStringLiteral("taskInviteMember-") + user.id);
            _list->addWidget(widget);
        }
    } else {
        _list->addWidget(notice());
    }
    _list->addStretch(1);

    clearLayout(_inviteTile);
    const bool offerTyped = isEmailAddress(_searchQuery.trimmed()) && !shown.isEmpty();
    auto* tile = new AppButton(inviteTileText(), this);
    tile->setObjectName(QStringLiteral("taskInviteTile"));
    tile->setVariant(AppButtonVariant::ghost);
    tile->setIcon(kInviteMailGlyph);
    tile->setFullWidth(true);
    if (offerTyped) {
        tile->setLoading(_isInviting);
        tile->setInteractionEnabled(!_isInviting);
        connect(tile, &AppInteraction::tapped, this,
                [this] { spawn(inviteByEmail(_searchQuery), "inviting to a task's team by e-mail"); });
    } else {
        connect(tile, &AppInteraction::tapped, this, [this] {
            _search->clear();
            _search->clearFocus();
            QPointer<TaskInviteUserModal> self(this);
            QTimer::singleShot(100, this, [self] {
                if (self)
                    self->_search->clearFocus();
            });
        });
    }
    _inviteTile->addWidget(tile);
}

void TaskInviteUserModal::rebuildSelected()
{
    clearLayout(_selected);
    QWidget* host = _selected->parentWidget();
    _selectedArea->setVisible(!_selection.selected().isEmpty());
    int wanted = 0;
    for (const User& user : _selection.selected()) {
        auto* block = new QWidget(host);
        block->setObjectName(QStringLiteral("taskInviteChosen-") + user.id);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        PersonRowConfig row;
        row.name = user.displayName.isEmpty() ? QStringLiteral("Unknown") : user.displayName;
        row.id = user.id;
        row.avatarUrl = user.avatarUrl;
        auto* remove = new AppIconButton(kInviteRemoveGlyph, QStringLiteral("Remove"));
        connect(remove, &AppInteraction::tapped, this, [this, user] { toggleUser(user); });
        row.trailing = {remove};
        auto* person = new PersonRow(std::move(row), block);
        column->addWidget(person);
        wanted += (wanted > 0 ? _selected->spacing() : 0) + person->sizeHint().height();
        const QStringList skills = _memberSkills.value(user.id);
        if (!skills.isEmpty()) {
            auto* chips = new QWidget(block);
            auto* flow = new SectionFlowLayout(chips, 6);
            const std::optional<QString> role = _selection.roleOf(user.id);
            for (const QString& skill : skills) {
                Pressable* chip = roleChip(skill, role == skill, chips);
                const QString id = user.id;
                connect(chip, &AppInteraction::tapped, this, [this, id, skill] { tapRole(id, skill); });
                flow->addWidget(chip);
            }
            // At least one row of chips; more rows as the width asks.
            chips->setMinimumHeight(std::max(24, flow->heightForWidth(std::max(240, _selectedArea->width()))));
            column->addWidget(chips);
            wanted += column->spacing() + chips->minimumHeight();
        }
        _selected->addWidget(block);
    }
    // As tall as the chosen people need, scrolling beyond 200.
    _selectedArea->setFixedHeight(std::min(int(kInviteSelectedMaxHeight), std::max(0, wanted)));
    refreshAssign();
}

void TaskInviteUserModal::refreshAssign()
{
    if (!_assign)
        return;
    const qsizetype count = _selection.selected().size();
    _assign->setVisible(count > 0);
    _assign->setLoading(_isAssigning);
    _assign->setInteractionEnabled(!_isAssigning);
    _assign->setLabel(_isAssigning ? QStringLiteral("Assigning...")
                                   : QStringLiteral("Assign %1 user(s)").arg(count));
}

QCoro::Task<void> TaskInviteUserModal::inviteByEmail(QString address)
{
    QPointer<TaskInviteUserModal> self(this);
    const std::optional<QString> teamId = _task->teamId;
    if (!teamId || teamId->isEmpty()) {
        showSnack(this, QStringLiteral("Task must belong to a team to send email invites"), SnackBarTone::plain);
        co_return;
    }
    if (_isInviting)
        co_return;
    _isInviting = true;
    rebuild();
    CreateInviteOptions options;
    options.inviteeEmail = address.trimmed();
    options.message = QStringLiteral("You've been invited to collaborate on: ") + _task->title;
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        QCoro::Task<Json> sending = inviteToTeam(*_state, *teamId, options);
        answer = co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure) {
        showSnack(this, QStringLiteral("Failed to send invite: ") + *failure, SnackBarTone::failure);
    } else if (JsonRead::boolean(*answer, "success").value_or(false)) {
        showSnack(this, QStringLiteral("Invite sent to ") + address, SnackBarTone::success);
        _search->clear();
    } else {
        showSnack(this, JsonRead::text(*answer, "error").value_or(QStringLiteral("Failed to send invite")),
                  SnackBarTone::failure);
    }
    _isInviting = false;
    rebuild();
}

QCoro::Task<void> TaskInviteUserModal::removeAssignee(TaskAssignment assignment)
{
    QPointer<TaskInviteUserModal> self(this);
    QPointer<TaskNotifier> store(&_state->read(taskProvider));
    const QString taskId = _task->id;
    bool removed = false;
    try {
        QCoro::Task<bool> removing = store->edits().removeUserFromTask(taskId, assignment.actorId);
        removed = co_await std::move(removing);
    } catch (const std::exception&) {
        logCaughtFailure(taskInviteLog(), "removing a task's assignee", QtInfoMsg);
    }
    if (!self)
        co_return;
    if (!removed) {
        showSnack(this, QStringLiteral("Failed to remove user"), SnackBarTone::failure);
        co_return;
    }
    startMembersLoad();
    if (store) {
        QCoro::Task<bool> reloading = store->list().loadTasks();
        (void)co_await std::move(reloading);
    }
    if (!self)
        co_return;
    // The list shows the task as it now stands.
    if (store)
        if (const std::optional<Task> now = store->state().taskById(taskId))
            _task = *now;
    _task.edit().questTeam.removeIf([&](const TaskAssignment& held) { return held.actorId == assignment.actorId; });
    rebuild();
    showSnack(this, QStringLiteral("Removed ") + assignmentName(assignment), SnackBarTone::success);
}

QCoro::Task<void> TaskInviteUserModal::assignSelected()
{
    QPointer<TaskInviteUserModal> self(this);
    const QList<User> chosen = _selection.selected();
    if (chosen.isEmpty() || _isAssigning || !currentUserId())
        co_return;
    _isAssigning = true;
    refreshAssign();
    std::optional<QString> message;
    TaskAssignOutcome outcome = TaskAssignOutcome::failed;
    try {
        QCoro::Task<TaskAssignResult> assigning =
            assignUsersToTask(*_state, _task, chosen, _selection.roles(), [self] { return !self.isNull(); });
        const TaskAssignResult result = co_await std::move(assigning);
        outcome = result.outcome;
        message = taskAssignMessage(result, chosen.size());
    } catch (const std::exception& error) {
        message = QStringLiteral("Failed to assign users: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    _isAssigning = false;
    refreshAssign();
    if (!message)
        co_return;
    switch (outcome) {
    case TaskAssignOutcome::assigned:
        showSnack(this, *message, SnackBarTone::success);
        if (_route)
            _route->close(true);
        break;
    case TaskAssignOutcome::someFailed:
        showSnack(this, *message, SnackBarTone::plain, 4000);
        break;
    default:
        showSnack(this, *message, SnackBarTone::failure);
        break;
    }
}

QWidget* TaskInviteUserModal::buildPanel(PanelRoute& route, StateContainer& state, Task task,
                                         TaskInviteUserModalDeps deps)
{
    if (!canAssign(state, task, deps)) {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("taskInviteDenied"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        const AppTokens& tokens = currentTokens();
        column->addWidget(plainTextLabel(QStringLiteral("You don't have permission to add members to this task."),
                                         tokens.color(ColorRole::TextPrimary), 13, false, body));
        column->addWidget(plainTextLabel(taskInviteContactLine(task->questTeam), tokens.color(ColorRole::TextSecondary),
                                         12, false, body));
        auto* ok = new AppButton(QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("taskInviteDeniedOk"));
        ok->setVariant(AppButtonVariant::primary);
        QPointer<PanelRoute> closing(&route);
        QObject::connect(ok, &AppInteraction::tapped, ok, [closing] {
            if (closing)
                closing->dismiss();
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Access Denied")), body, {ok}, 400, 0,
                                        false, true);
        panel->setObjectName(QStringLiteral("taskInviteDeniedPanel"));
        return panel;
    }
    auto* body = new TaskInviteUserModal(state, std::move(task), &route, std::move(deps));
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Assign to task")), body,
                                    {body->assignButton()}, 440, 0, false, true);
    panel->setObjectName(QStringLiteral("taskInvitePanel"));
    return panel;
}

PanelRoute* TaskInviteUserModal::open(QWidget* context, StateContainer& state, Task task, TaskInviteUserModalDeps deps)
{
    QPointer<StateContainer> container(&state);
    AdaptivePanelOptions options;
    options.followContentSize = true; // the chosen people and their roles grow the panel
    return openAdaptivePanel(
        context,
        [container, task, deps](PanelRoute& route) -> QWidget* {
            return container ? buildPanel(route, *container, task, deps) : nullptr;
        },
        options);
}

} // namespace tolvik
