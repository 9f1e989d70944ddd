#include "screens/settings/workspace/workspace_settings_section.h"

#include "core/links/internal_links.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "models/teams/team_enums.h"
#include "models/teams/team_member.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/pending_invites_provider.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kWorkspaceSettingsNoticeGlyph = 0xE10B;  // lock
constexpr char32_t kWorkspaceSettingsEditGlyph = 0xE1F9;    // pencil
constexpr char32_t kWorkspaceSettingsMissionGlyph = 0xE0CC; // file-text
constexpr char32_t kWorkspaceSettingsAddGlyph = 0xE13D;     // plus
constexpr char32_t kWorkspaceSettingsDeleteGlyph = 0xE18E;  // trash-2
constexpr char32_t kWorkspaceSettingsLeaveGlyph = 0xE10E;   // log-out
constexpr int kWorkspaceNameLimit = 40;

QColor workspaceSettingsStatusColor(const QString& status)
{
    const Brightness brightness = ThemeController::instance().brightness();
    if (status == QLatin1String("online"))
        return AppleColors::getSuccess(brightness);
    if (status == QLatin1String("configured"))
        return QColor(0xF5, 0x9E, 0x0B); // amber
    if (status == QLatin1String("suspended"))
        return AppleColors::getWarning(brightness);
    if (status == QLatin1String("offline") || status == QLatin1String("error"))
        return AppleColors::getDestructive(brightness);
    return QColor(0x8E, 0x8E, 0x93); // neutral grey
}

// Names, descriptions and document text are the users' own: never markup.
ThemedLabel* workspaceSettingsText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    ThemedLabel* label = teamsText(text, style, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* workspaceSettingsNotice(const QString& title, QWidget* parent)
{
    auto* notice = new AppEmptyState(title, AppEmptyStateVariant::list, parent);
    notice->setObjectName(QStringLiteral("workspace-settings-notice"));
    notice->setIcon(kWorkspaceSettingsNoticeGlyph);
    return notice;
}

QWidget* workspaceSettingsSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QVBoxLayout(box);
    line->addStretch(1);
    line->addWidget(new AppSpinner(AppSpinnerSize::lg, box), 0, Qt::AlignCenter);
    line->addStretch(1);
    return box;
}

// The rename dialog's answer: the trimmed text, or none when cancelled.
std::optional<QString> workspaceSettingsAskName(QWidget* context, const QString& current)
{
    QDialog dialog(context);
    dialog.setWindowTitle(QStringLiteral("Rename Team"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(workspaceSettingsText(QStringLiteral("Rename Team"), AppleTypography::titleStyle(),
                                            ColorRole::TextPrimary, &dialog));
    auto* input = new AppInput(AppInputVariant::standard, 1, &dialog);
    input->setText(current.left(kWorkspaceNameLimit));
    input->setHintText(QStringLiteral("Team name"));
    if (auto* edit = input->findChild<QLineEdit*>())
        edit->setMaxLength(kWorkspaceNameLimit);
    column->addWidget(input);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), &dialog);
    cancel->setVariant(AppButtonVariant::ghost);
    auto* save = new AppButton(QStringLiteral("Save"), &dialog);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    QObject::connect(cancel, &AppInteraction::tapped, &dialog, &QDialog::reject);
    QObject::connect(save, &AppInteraction::tapped, &dialog, &QDialog::accept);
    QObject::connect(input, &AppInput::submitted, &dialog, &QDialog::accept);
    input->editor()->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return input->text().trimmed();
}

} // namespace

QString workspaceMembersSummary(int members, int invites)
{
    return QString::number(members) + (members == 1 ? QStringLiteral(" member") : QStringLiteral(" members"))
        + QStringLiteral(" · ") + QString::number(invites)
        + (invites == 1 ? QStringLiteral(" invite") : QStringLiteral(" invites")) + QStringLiteral(" pending");
}

QString workspaceMissionTitle(const QString& workspaceName)
{
    return workspaceName + QStringLiteral(" — Mission");
}

QString workspaceMissionTemplate()
{
    return QStringLiteral("## Why\n\nWhy does this team exist?\n\n## What\n\nWhat is our mission?");
}

QString workspaceServerStatusLabel(const QString& status)
{
    return status.toUpper();
}

WorkspaceSettingsSection::WorkspaceSettingsSection(StateContainer& state, WorkspaceSettingsPart part,
                                                   Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _part(part), _options(std::move(options)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("workspace-settings"));
    if (!_options.calls.renameTeam)
        _options.calls = WorkspaceSettingsCalls::forWindow(state);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto rebuild = [this](const auto&) { scheduleBuild(); };
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>& id) {
        watchWorkspace(id);
        scheduleBuild();
    });
    listen(state.read(personalTeamIdProvider), this, rebuild);
    listen(state.read(myTeamsProvider), this, rebuild);
    listen(state.read(workspacePeopleProvider), this, rebuild);
    listen(state.read(teamsUserProvider), this, rebuild);
    watchWorkspace(state.read(activeWorkspaceTeamIdProvider).state());
    build();
}

WorkspaceSettingsSection::~WorkspaceSettingsSection() = default;

void WorkspaceSettingsSection::watchWorkspace(const std::optional<QString>& id)
{
    if (id == _watchedId)
        return;
    delete _workspaceWatch;
    _workspaceWatch = nullptr;
    _watchedId = id;
    if (!id)
        return;
    _workspaceWatch = new QObject(this);
    TeamDetailNotifier& detail = _state->read(teamDetailProvider(*id));
    _detailWasLoading = detail.state().isLoading;
    listen(detail, _workspaceWatch, [this](const TeamLoadState<TeamDetail>& now) {
        // A finished reload (invalidateTeamDetail, a member event) asks for the mission again.
        if (_detailWasLoading && !now.isLoading)
            _missionStale = true;
        _detailWasLoading = now.isLoading;
        scheduleBuild();
    });
    if (_part == WorkspaceSettingsPart::general)
        listen(_state->read(pendingInvitesProvider(*id)), _workspaceWatch,
               [this](const TeamLoadState<QList<Json>>&) { scheduleBuild(); });
}

void WorkspaceSettingsSection::scheduleBuild()
{
    _buildLater.request();
}

void WorkspaceSettingsSection::build()
{
    auto* next = [&]() -> QWidget* {
        const std::optional<QString> id = _state->read(activeWorkspaceTeamIdProvider).state();
        if (!id)
            return workspaceSettingsSpinner(this);
        const TeamLoadState<TeamDetail>& detail = _state->read(teamDetailProvider(*id)).state();
        std::optional<Team> team = detail.value ? detail.value->team : std::nullopt;
        if (!team) {
            for (const Team& listed : _state->read(myTeamsProvider).state().teams) {
                if (listed.id == *id)
                    team = listed;
            }
        }
        if (!team) {
            if (detail.isLoading)
                return workspaceSettingsSpinner(this);
            auto* failed = new AppEmptyState(QStringLiteral("Couldn't load this workspace"), AppEmptyStateVariant::list,
                                             this);
            failed->setObjectName(QStringLiteral("workspace-settings-failed"));
            auto* retry = new AppButton(QStringLiteral("Retry"), failed);
            retry->setVariant(AppButtonVariant::outline);
            const QString teamId = *id;
            connect(retry, &AppInteraction::tapped, this, [this, teamId] { invalidateTeamDetail(*_state, teamId); });
            failed->setAction(retry);
            return failed;
        }
        _workspaceId = *id;
        _workspaceName = team->name;
        const std::optional<QString> viewer = _state->read(teamsUserProvider).state();
        _viewerRole.reset();
        for (const TeamMember& member : _state->read(workspacePeopleProvider).state()) {
            if (viewer && member.userId == *viewer) {
                _viewerRole = teamMemberRoleWire(member.role);
                break;
            }
        }
        _isOwner = _viewerRole == QStringLiteral("owner");
        const bool isAdmin = _isOwner || _viewerRole == QStringLiteral("admin");
        if (*id == _state->read(personalTeamIdProvider).state())
            return workspaceSettingsNotice(QStringLiteral("Your own space has no workspace settings"), this);
        if (!isAdmin)
            return workspaceSettingsNotice(QStringLiteral("Only workspace admins can change these settings"), this);

        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        auto* column = new QVBoxLayout(page);
        const QWidget* frame = window();
        column->setContentsMargins(24, 16, 24, floatingComposerClearance(frame ? frame->width() : width()));
        column->setSpacing(12);
        if (_part == WorkspaceSettingsPart::general) {
            column->addWidget(new SectionLabel(QStringLiteral("Identity"), SectionLabelDensity::panel, std::nullopt, page));
            column->addWidget(buildIdentity(*team, page));
            column->addWidget(buildMission(*team, page));
            column->addWidget(new SectionLabel(QStringLiteral("Members"), SectionLabelDensity::panel, std::nullopt, page));
            column->addWidget(buildMembersLink(page));
        } else if (_part == WorkspaceSettingsPart::server) {
            column->addWidget(new SectionLabel(QStringLiteral("Infrastructure"), SectionLabelDensity::panel, std::nullopt,
                                               page));
            column->addWidget(buildServer(*team, page));
        } else if (_part == WorkspaceSettingsPart::danger) {
            column->addWidget(buildDanger(*team, page));
        }
        column->addStretch(1);
        scroll->setWidget(page);
        return scroll;
    }();
    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = next;
    _column->addWidget(next);
}

QWidget* WorkspaceSettingsSection::buildIdentity(const Team& team, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workspace-identity"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const QString initial = team.name.isEmpty() ? QStringLiteral("?") : team.name.left(1).toUpper();
    auto* picture = workspaceSettingsText(initial, AppleTypography::titleStyle(), ColorRole::OnAccent, box);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedSize(48, 48);
    picture->setStyleSheet(QStringLiteral("border-radius: 24px; background: %1;")
                               .arg(currentTokens().color(ColorRole::Accent).name()));
    line->addWidget(picture, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    auto* name = workspaceSettingsText(team.name, AppleTypography::titleStyle(), ColorRole::TextPrimary, box);
    name->setObjectName(QStringLiteral("workspace-name"));
    name->setWordWrap(false);
    nameRow->addWidget(name);
    auto* edit = new AppButton(QString(), box);
    edit->setObjectName(QStringLiteral("workspace-rename"));
    edit->setVariant(AppButtonVariant::ghost);
    edit->setSize(AppButtonSize::iconSm);
    edit->setIcon(kWorkspaceSettingsEditGlyph);
    edit->setTooltip(QStringLiteral("Rename Team"));
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &AppInteraction::tapped, this, &WorkspaceSettingsSection::openRename);
    nameRow->addWidget(edit);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    auto pill = [box, pills](const QString& text, const QColor& color) {
        auto* label = new ThemedLabel(
            text, [] { return AppleTypography::metaStyle().toFont(); }, [color] { return color; }, box);
        label->setTextFormat(Qt::PlainText);
        QColor tint = color;
        tint.setAlphaF(0.14);
        label->setStyleSheet(QStringLiteral("padding: 2px 8px; border-radius: 8px; background: %1;")
                                 .arg(tint.name(QColor::HexArgb)));
        pills->addWidget(label);
        return label;
    };
    pill(teamTypeDisplayName(team.teamType), currentTokens().color(ColorRole::TextSecondary));
    if (team.isServer()) {
        pill(workspaceServerStatusLabel(team.serverStatus), workspaceSettingsStatusColor(team.serverStatus))
            ->setObjectName(QStringLiteral("workspace-server-status"));
    }
    pills->addStretch(1);
    texts->addLayout(pills);
    if (team.description && !team.description->isEmpty()) {
        auto* description = workspaceSettingsText(*team.description, AppleTypography::bodySmStyle(),
                                                  ColorRole::TextSecondary, box);
        description->setObjectName(QStringLiteral("workspace-description"));
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(description);
    }
    line->addLayout(texts, 1);
    return box;
}

QWidget* WorkspaceSettingsSection::buildMission(const Team& team, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workspace-mission"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    const QString docId = team.missionDocId.value_or(QString());
    if (!docId.isEmpty())
        fetchMission(docId);
    if (!docId.isEmpty() && _missionLoading && !_mission) {
        column->addWidget(new AppSpinner(AppSpinnerSize::md, box), 0, Qt::AlignCenter);
        return box;
    }
    if (docId.isEmpty() || !_mission) {
        auto* empty = new AppEmptyState(QStringLiteral("No mission yet"), AppEmptyStateVariant::compact, box);
        empty->setObjectName(QStringLiteral("workspace-mission-empty"));
        empty->setIcon(kWorkspaceSettingsMissionGlyph);
        empty->setMessage(QStringLiteral("Define why this team exists and what it does."));
        auto* create = new AppButton(QStringLiteral("Create Mission"), empty);
        create->setObjectName(QStringLiteral("workspace-mission-create"));
        create->setIcon(kWorkspaceSettingsAddGlyph);
        connect(create, &AppInteraction::tapped, this, [this] { spawn(createMission(), "settings.workspace mission"); });
        empty->setAction(create);
        column->addWidget(empty);
        return box;
    }
    auto* heading = new QHBoxLayout;
    heading->addWidget(workspaceSettingsText(QStringLiteral("Team Mission"), AppleTypography::listTitleStyle(),
                                             ColorRole::TextPrimary, box));
    heading->addStretch(1);
    auto* editIn = new AppButton(QStringLiteral("Edit in Library"), box);
    editIn->setObjectName(QStringLiteral("workspace-mission-edit"));
    editIn->setVariant(AppButtonVariant::ghost);
    editIn->setIcon(kWorkspaceSettingsEditGlyph);
    const QString route = documentRoute(docId);
    connect(editIn, &AppInteraction::tapped, this, [this, route] { navigate(route); });
    heading->addWidget(editIn);
    column->addLayout(heading);
    if (!_mission->title.isEmpty()) {
        auto* title = workspaceSettingsText(_mission->title, AppleTypography::bodyStyle().withWeight(AppleTypography::bold()),
                                            ColorRole::TextPrimary, box);
        title->setObjectName(QStringLiteral("workspace-mission-title"));
        column->addWidget(title);
    }
    const bool blank = _mission->content.value_or(QString()).isEmpty();
    const TextStyle style = AppleTypography::bodySmStyle().withLineHeight(1.5);
    auto* content = new ThemedLabel(
        blank ? QStringLiteral("No mission content yet. Tap \"Edit in Library\" to add your team's mission.")
              : *_mission->content,
        [style, blank] {
            QFont font = style.toFont();
            font.setItalic(blank);
            return font;
        },
        [blank] { return currentTokens().color(blank ? ColorRole::TextSecondary : ColorRole::TextPrimary); });
    content->setTextFormat(Qt::PlainText);
    content->setObjectName(QStringLiteral("workspace-mission-content"));
    content->setWordWrap(true);
    column->addWidget(new AppCard(content, box));
    return box;
}

void WorkspaceSettingsSection::fetchMission(const QString& documentId)
{
    if (documentId == _missionId && !_missionStale)
        return;
    if (documentId != _missionId)
        _mission.reset();
    _missionId = documentId;
    _missionStale = false;
    _missionLoading = true;
    ++_missionReads;
    spawn(readMission(documentId, ++_missionGeneration), "settings.workspace mission read");
}

QCoro::Task<void> WorkspaceSettingsSection::readMission(QString documentId, int generation)
{
    QPointer<WorkspaceSettingsSection> self(this);
    const auto readDocument = _options.calls.readDocument;
    std::optional<Document> found;
    try {
        found = co_await readDocument(documentId);
    } catch (const std::exception&) {
        // An unreadable document shows as no mission; the page offers to make one.
        found.reset();
    }
    if (!self || self->_missionGeneration != generation)
        co_return;
    self->_missionLoading = false;
    self->_mission = found;
    self->scheduleBuild();
}

QWidget* WorkspaceSettingsSection::buildMembersLink(QWidget* parent)
{
    const int members = static_cast<int>(_state->read(workspacePeopleProvider).state().size());
    const TeamLoadState<QList<Json>>& invites = _state->read(pendingInvitesProvider(_workspaceId)).state();
    const int pending = invites.value ? static_cast<int>(invites.value->size()) : 0;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* summary = workspaceSettingsText(workspaceMembersSummary(members, pending), AppleTypography::bodySmStyle(),
                                          ColorRole::TextPrimary, row);
    summary->setObjectName(QStringLiteral("workspace-members-summary"));
    // The summary takes the row's room, so it wraps only when the row is truly too narrow.
    line->addWidget(summary, 1);
    line->addWidget(workspaceSettingsText(QStringLiteral("Managed in Team"), AppleTypography::metaStyle(),
                                          ColorRole::TextSecondary, row));
    auto* card = new AppCard(row, parent);
    card->setObjectName(QStringLiteral("settings-members-link"));
    // Keeps the texts off the rounded border.
    card->setPadding(QMargins(16, 12, 16, 12));
    card->setTappable(true);
    connect(card, &AppInteraction::tapped, this, [this] { navigate(QStringLiteral("/team/people")); });
    return card;
}

QWidget* WorkspaceSettingsSection::buildDanger(const Team& team, QWidget* parent)
{
    if (team.isPersonalHomeOf(_state->read(teamsUserProvider).state()))
        return workspaceSettingsNotice(QStringLiteral("Your own home workspace cannot be left or deleted"), parent);
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    auto* button = new AppButton(_isOwner ? QStringLiteral("Delete workspace") : QStringLiteral("Leave workspace"), box);
    button->setObjectName(QStringLiteral("settings-danger"));
    button->setVariant(AppButtonVariant::destructive);
    button->setSize(AppButtonSize::sm);
    button->setIcon(_isOwner ? kWorkspaceSettingsDeleteGlyph : kWorkspaceSettingsLeaveGlyph);
    connect(button, &AppInteraction::tapped, this, &WorkspaceSettingsSection::openDanger);
    line->addWidget(button);
    line->addStretch(1);
    return box;
}

void WorkspaceSettingsSection::openRename()
{
    if (std::optional<QString> result = workspaceSettingsAskName(this, _workspaceName))
        spawn(applyRename(std::move(result)), "settings.workspace rename");
}

QCoro::Task<void> WorkspaceSettingsSection::applyRename(std::optional<QString> result)
{
    if (!result || result->trimmed().isEmpty() || result->trimmed() == _workspaceName)
        co_return;
    const QString name = result->trimmed().left(kWorkspaceNameLimit);
    const QString teamId = _workspaceId;
    // Taken now, so the refresh happens even when the page has closed.
    QPointer<StateContainer> container(_state);
    QPointer<TeamsListNotifier> list(&_state->read(myTeamsProvider));
    const auto renameTeam = _options.calls.renameTeam;
    const bool renamed = co_await renameTeam(teamId, name);
    if (!renamed)
        co_return;
    if (list)
        spawn(list->refreshTeams(), "settings.workspace rename refresh");
    if (container)
        invalidateTeamDetail(*container, teamId);
}

QCoro::Task<void> WorkspaceSettingsSection::createMission()
{
    QPointer<WorkspaceSettingsSection> self(this);
    const QString teamId = _workspaceId;
    const QString title = workspaceMissionTitle(_workspaceName);
    const auto createMission = _options.calls.createMission;
    QString failure;
    bool linked = false;
    try {
        linked = co_await createMission(teamId, title, workspaceMissionTemplate());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        self->snack(QStringLiteral("Failed to create mission: ") + failure);
        co_return;
    }
    if (!linked)
        co_return;
    invalidateTeamDetail(*self->_state, teamId);
    self->snack(QStringLiteral("Mission document created"));
}

void WorkspaceSettingsSection::openDanger()
{
    QPointer<WorkspaceSettingsSection> self(this);
    const bool owner = _isOwner;
    const QString title = (owner ? QStringLiteral("Delete ") : QStringLiteral("Leave ")) + _workspaceName
        + QStringLiteral("?");
    const QString message = owner ? QStringLiteral("Everyone loses access to it. This cannot be undone.")
                                  : QStringLiteral("You lose access to its rooms, tasks and documents.");
    const QString confirm = owner ? QStringLiteral("Delete workspace") : QStringLiteral("Leave");
    spawn(
        [](QPointer<WorkspaceSettingsSection> page, QString asked, QString text, QString label) -> QCoro::Task<void> {
            ConfirmAdaptiveOptions options;
            options.destructive = true;
            const bool confirmed = co_await confirmAdaptive(page, asked, text, label, std::move(options));
            if (page)
                co_await page->leaveOrDelete(confirmed);
        }(self, title, message, confirm),
        "settings.workspace danger");
}

QCoro::Task<void> WorkspaceSettingsSection::leaveOrDelete(bool confirmed)
{
    if (!confirmed || _workspaceId.isEmpty())
        co_return;
    QPointer<WorkspaceSettingsSection> self(this);
    TeamNotifier& commands = _state->read(teamNotifierProvider);
    const QString teamId = _workspaceId;
    bool done = false;
    if (_isOwner) {
        done = co_await commands.deleteTeam(teamId);
    } else {
        const std::optional<BackendError> refused = co_await commands.leaveTeam(teamId);
        done = !refused;
        // A refused leave is told, in the backend's words when it gave some.
        if (refused && self)
            self->snack(refused->refusalMessage().value_or(QStringLiteral("Couldn't leave the workspace")));
    }
    if (done && self)
        self->navigate(QStringLiteral("/tasks"));
}

void WorkspaceSettingsSection::navigate(const QString& location)
{
    if (_options.go)
        _options.go(location);
}

void WorkspaceSettingsSection::snack(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace tolvik
