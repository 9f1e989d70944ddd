#include "screens/teams/create_team_wizard.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/people_search_rules.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "models/teams/team_writes.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_chip.h"
#include "widgets/panels/panel_route.h"
#include "screens/teams/teams_workspace_switcher_source.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_row.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kWizardCheckGlyph = 0xE06C;
constexpr char32_t kWizardCloseGlyph = 0xE1B2;
constexpr int kWizardSlideMs = 250;

AppInput* wizardField(const QString& label, const QString& key, int lines, QWidget* parent)
{
    auto* field = new AppInput(AppInputVariant::standard, lines, parent);
    field->setObjectName(key);
    field->setLabel(label);
    return field;
}

// The thin bar under the header, filled to the step.
class WizardProgress final : public QWidget
{
public:
    explicit WizardProgress(QWidget* parent) : QWidget(parent) { setFixedHeight(2); }
    void setFraction(double fraction)
    {
        _fraction = fraction;
        update();
    }
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(rect(), tokens.ink(8));
        painter.fillRect(QRectF(0, 0, width() * _fraction, height()), tokens.color(ColorRole::Accent));
    }

private:
    double _fraction = 0;
};

// The rounded ground of a chosen person's chip.
class WizardChipGround final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(path, currentTokens().ink(8));
    }
};

// A chosen person: the name and a control that removes them.
QWidget* wizardInviteeChip(const WizardInvitee& person, std::function<void()> onRemove, QWidget* parent)
{
    auto* chip = new WizardChipGround(parent);
    chip->setObjectName(QStringLiteral("wizardInvitee-") + person.id);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 2, 2, 2);
    row->setSpacing(2);
    auto* name = teamsText(person.name, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, chip);
    name->setWordWrap(false);
    row->addWidget(name);
    auto* remove = new AppIconButton(kWizardCloseGlyph, QStringLiteral("Remove ") + person.name, chip);
    remove->setObjectName(QStringLiteral("wizardInviteeRemove"));
    // A tooltip would read the name as rich text.
    remove->setShowTooltip(false);
    remove->setBoxSize(22);
    remove->setIconSize(12);
    QObject::connect(remove, &AppInteraction::tapped, chip, [onRemove = std::move(onRemove)] { onRemove(); });
    row->addWidget(remove);
    return chip;
}

// A result row: the name, and a check mark (already chosen, inert) or an add mark.
class WizardResultRow final : public QWidget
{
public:
    WizardResultRow(const WizardInvitee& person, bool chosen, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _chosen(chosen), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("wizardResult-") + person.id);
        setCursor(chosen ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(teamsText(person.name, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, this), 1);
        setFixedHeight(36);
    }
    bool chosen() const { return _chosen; }
    void tap()
    {
        if (!_chosen && _onTap)
            _onTap();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF mark(width() - 32, (height() - 20) / 2.0, 20, 20);
        if (_chosen)
            paintAppGlyph(painter, mark, kWizardCheckGlyph, 16, tokens.colors.success);
        else
            paintAppGlyph(painter, mark, glyphs::kPlus, 16, tokens.color(ColorRole::Accent));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    bool _chosen;
    std::function<void()> _onTap;
};

} // namespace

QString missionDocumentContent(const QString& why, const QString& what)
{
    QStringList parts;
    if (const QString text = why.trimmed(); !text.isEmpty())
        parts << QStringLiteral("## Why\n\n") + text;
    if (const QString text = what.trimmed(); !text.isEmpty())
        parts << QStringLiteral("## What\n\n") + text;
    return parts.join(QStringLiteral("\n\n"));
}

QString failedInvitesNotice(int failed)
{
    return QStringLiteral("Team created, but ") + QString::number(failed) + QStringLiteral(" invite")
           + (failed == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" could not be sent. Invite them again from the team page.");
}

QCoro::Task<CreateTeamOutcome> runCreateTeamPlan(StateContainer& state, CreateTeamPlan plan)
{
    QPointer<StateContainer> container(&state);
    CreateTeamOutcome outcome;
    QCoro::Task<std::optional<QString>> creating = state.read(teamNotifierProvider)
                                                       .createTeam(plan.description, plan.name, plan.projectName,
                                                                   plan.type);
    outcome.teamId = co_await std::move(creating);
    if (!outcome.teamId || !container)
        co_return outcome;
    const QString teamId = *outcome.teamId;
    if (!plan.missionContent.isEmpty()) {
        QCoro::Task<bool> mission = container->read(teamNotifierProvider)
                                        .createMissionDocument(plan.missionContent, teamId, plan.missionTitle);
        const bool made = co_await std::move(mission);
        outcome.missionFailed = !made;
    }
    if (plan.createServer && container) {
        // Its answer is not used; the team page shows the server's state.
        QCoro::Task<bool> provisioning = container->read(teamNotifierProvider).provisionServer(teamId);
        co_await std::move(provisioning);
    }
    for (const WizardInvitee& person : plan.invitees) {
        if (!container) {
            ++outcome.failedInvites;
            continue;
        }
        QCoro::Task<bool> inviting = container->read(teamNotifierProvider).inviteMember(teamId, person.id);
        const bool sent = co_await std::move(inviting);
        if (!sent)
            ++outcome.failedInvites;
    }
    co_return outcome;
}

CreateTeamWizard::CreateTeamWizard(StateContainer& state, PanelRoute* route, QWidget* parent)
    : QWidget(parent), _state(&state), _route(route), _people(new WorkspacePeopleSearch(this))
{
    setObjectName(QStringLiteral("createTeamWizard"));
    setMaximumSize(kMaxWidth, kMaxHeight);
    setMinimumWidth(320);
    repaintOnThemeChange(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 18, 20, 12);
    _title = teamsText(QString(), AppleTypography::headingStyle(), ColorRole::TextPrimary, this);
    _title->setObjectName(QStringLiteral("wizardTitle"));
    _stepOf = teamsText(QString(), AppleTypography::captionStyle(), ColorRole::TextSecondary, this);
    _stepOf->setObjectName(QStringLiteral("wizardStepOf"));
    _stepOf->setWordWrap(false);
    header->addWidget(_title, 1);
    header->addWidget(_stepOf);
    column->addLayout(header);
    _progress = new WizardProgress(this);
    _progress->setObjectName(QStringLiteral("wizardProgress"));
    column->addWidget(_progress);

    _viewport = new QWidget(this);
    _viewport->setObjectName(QStringLiteral("wizardPages"));
    _viewport->setMinimumHeight(360);
    _pages = {buildBasics(), buildMission(), buildInvite()};
    for (QWidget* page : _pages)
        page->setParent(_viewport);
    column->addWidget(_viewport, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 12, 20, 16);
    _back = new AppButton(QStringLiteral("Back"), this);
    _back->setObjectName(QStringLiteral("wizardBack"));
    _back->setVariant(AppButtonVariant::ghost);
    connect(_back, &AppInteraction::tapped, this, &CreateTeamWizard::back);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("wizardCancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_route)
            _route->dismiss();
    });
    _primary = new AppButton(QString(), this);
    _primary->setObjectName(QStringLiteral("wizardPrimary"));
    connect(_primary, &AppInteraction::tapped, this, [this] {
        if (_step < 2)
            next();
        else if (!_creating)
            spawn(create(), "teams.wizard.create");
    });
    footer->addWidget(_back);
    footer->addStretch(1);
    footer->addWidget(_cancel);
    footer->addWidget(_primary);
    column->addLayout(footer);

    _slide = new QVariantAnimation(this);
    _slide->setDuration(kWizardSlideMs);
    _slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { placePages(value.toDouble()); });

    connect(_people, &PeopleSearchControllerBase::stateChanged, this, [this] { refreshInvite(); });
    refreshChrome();
    refreshInvite();
    _name->editor()->setFocus();
}

CreateTeamWizard::~CreateTeamWizard()
{
    _people->dispose();
}

QCoro::Task<std::optional<QString>> CreateTeamWizard::show(QWidget* context, StateContainer& state)
{
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    options.barrierDismissible = false;
    options.title = QStringLiteral("Create team");
    PanelRoute* route = PanelRoute::open(context, nullptr, options);
    if (!route->isFinished())
        route->setContent(new CreateTeamWizard(state, route));
    QCoro::Task<std::optional<std::any>> closing = route->result();
    const std::optional<std::any> value = co_await std::move(closing);
    if (value && value->has_value()) {
        if (const QString* id = std::any_cast<QString>(&*value))
            co_return *id;
    }
    co_return std::nullopt;
}

QSize CreateTeamWizard::sizeHint() const
{
    return {kMaxWidth, std::min(kMaxHeight, QWidget::sizeHint().height())};
}

void CreateTeamWizard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, currentTokens().colors.modalBackground);
}

void CreateTeamWizard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePages(_slide->state() == QAbstractAnimation::Running ? _slide->currentValue().toDouble() : _step);
}

void CreateTeamWizard::placePages(double offset)
{
    const int width = _viewport->width();
    for (int i = 0; i < _pages.size(); ++i) {
        _pages[i]->setGeometry(static_cast<int>((i - offset) * width), 0, width, _viewport->height());
        _pages[i]->setVisible(std::abs(i - offset) < 1.0);
    }
}

QWidget* CreateTeamWizard::buildBasics()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("wizardBasics"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(12);
    _name = wizardField(QStringLiteral("Team Name"), QStringLiteral("wizardName"), 1, page);
    connect(_name, &AppInput::textChanged, this, [this](const QString&) { refreshChrome(); });
    column->addWidget(_name);
    _description = wizardField(QStringLiteral("Description (optional)"), QStringLiteral("wizardDescription"), 1, page);
    column->addWidget(_description);
    _project = wizardField(QStringLiteral("Project Name (optional)"), QStringLiteral("wizardProject"), 1, page);
    column->addWidget(_project);
    column->addWidget(teamsText(QStringLiteral("Type"), AppleTypography::bodySmStyle(), ColorRole::TextSecondary, page));
    _types = new QWidget(page);
    _types->setObjectName(QStringLiteral("wizardTypes"));
    auto* types = new QHBoxLayout(_types);
    types->setContentsMargins(0, 0, 0, 0);
    types->setSpacing(6);
    for (const TeamType type : {TeamType::company, TeamType::family, TeamType::friends, TeamType::community,
                                TeamType::other}) {
        auto* chip = new LibraryChip(teamTypeDisplayName(type), type == _type, _types);
        chip->setObjectName(QStringLiteral("wizardType-") + teamTypeWire(type));
        connect(chip, &AppInteraction::tapped, this, [this, type] { setTeamType(type); });
        types->addWidget(chip);
    }
    types->addStretch(1);
    column->addWidget(_types);
    SettingsSwitchRow::Options server;
    server.title = QStringLiteral("Create Server");
    server.subtitle = QStringLiteral("Provision a ") + QString::fromLatin1(kTeamHostingProviderName)
                      + QStringLiteral(" container with 1000 free credits");
    server.value = false;
    server.padding = QMargins(0, 4, 0, 4);
    server.onChanged = [this](bool value) { _server->setValue(value); };
    _server = new SettingsSwitchRow(std::move(server), page);
    _server->setObjectName(QStringLiteral("wizardServer"));
    column->addWidget(_server);
    column->addStretch(1);
    return page;
}

QWidget* CreateTeamWizard::buildMission()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("wizardMission"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(12);
    column->addWidget(teamsText(QStringLiteral("Define your team's purpose"), AppleTypography::bodyStyle(),
                                  ColorRole::TextSecondary, page));
    _missionTitle = wizardField(QStringLiteral("Mission title (optional)"), QStringLiteral("wizardMissionTitle"), 1, page);
    column->addWidget(_missionTitle);
    _why = wizardField(QStringLiteral("Why does this team exist? (optional)"), QStringLiteral("wizardWhy"), 3, page);
    _why->setHintText(QStringLiteral("e.g. To ship fast and stay aligned"));
    column->addWidget(_why);
    _what = wizardField(QStringLiteral("What does this team do? (optional)"), QStringLiteral("wizardWhat"), 2, page);
    _what->setHintText(QStringLiteral("e.g. Build the mobile app"));
    column->addWidget(_what);
    column->addStretch(1);
    return page;
}

QWidget* CreateTeamWizard::buildInvite()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("wizardInvite"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(12);
    _search = new AppSearchField(AppSearchFieldVariant::standard, page);
    _search->setObjectName(QStringLiteral("wizardSearch"));
    _search->setHintText(QStringLiteral("Search people to invite"));
    _search->setSemanticLabel(QStringLiteral("Search people to invite"));
    _searchSpinner = new AppSpinner(AppSpinnerSize::xs);
    _search->setTrailing(_searchSpinner);
    _searchSpinner->hide();
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) { setSearchText(text); });
    column->addWidget(_search);
    _inviteArea = new QWidget(page);
    _inviteLayout = new QVBoxLayout(_inviteArea);
    _inviteLayout->setContentsMargins(0, 0, 0, 0);
    _inviteLayout->setSpacing(8);
    column->addWidget(_inviteArea, 1);
    return page;
}

bool CreateTeamWizard::stepValid() const
{
    return _step != 0 || !_name->text().trimmed().isEmpty();
}

void CreateTeamWizard::refreshChrome()
{
    static const char* const titles[] = {"Team Basics", "Mission", "Invite Members"};
    _title->setText(QString::fromLatin1(titles[_step]));
    _stepOf->setText(QStringLiteral("Step ") + QString::number(_step + 1) + QStringLiteral(" of 3"));
    static_cast<WizardProgress*>(_progress)->setFraction((_step + 1) / 3.0);
    _back->setVisible(_step > 0);
    _back->setInteractionEnabled(!_creating);
    _primary->setLabel(_step < 2 ? QStringLiteral("Next") : QStringLiteral("Create"));
    _primary->setLoading(_creating);
    _primary->setInteractionEnabled(!_creating && stepValid());
    const QString name = _name->text().trimmed();
    _missionTitle->setHintText(name + QStringLiteral(" - Mission"));
}

void CreateTeamWizard::goTo(int step)
{
    const double from = _slide->state() == QAbstractAnimation::Running ? _slide->currentValue().toDouble() : _step;
    _step = step;
    refreshChrome();
    _slide->stop();
    _slide->setStartValue(from);
    _slide->setEndValue(static_cast<double>(step));
    _slide->start();
}

void CreateTeamWizard::showStep(int step)
{
    _slide->stop();
    _step = std::clamp(step, 0, 2);
    refreshChrome();
    placePages(_step);
}

void CreateTeamWizard::next()
{
    if (_step >= 2 || !stepValid() || _creating)
        return;
    goTo(_step + 1);
}

void CreateTeamWizard::back()
{
    if (_step <= 0 || _creating)
        return;
    goTo(_step - 1);
}

void CreateTeamWizard::setTeamType(TeamType type)
{
    if (type == TeamType::personal)
        return;
    _type = type;
    refreshTypes();
}

void CreateTeamWizard::refreshTypes()
{
    for (LibraryChip* chip : _types->findChildren<LibraryChip*>())
        chip->setSelected(chip->objectName() == QStringLiteral("wizardType-") + teamTypeWire(_type));
}

void CreateTeamWizard::setSearchText(const QString& text)
{
    _people->searchWorkspace(*_state, text, _state->read(activeWorkspaceTeamIdProvider).state());
    refreshInvite();
}

void CreateTeamWizard::choose(const WizardInvitee& person)
{
    for (const WizardInvitee& chosen : std::as_const(_invitees)) {
        if (chosen.id == person.id)
            return;
    }
    _invitees.append(person);
    _search->clear();
    setSearchText(QString());
}

void CreateTeamWizard::removeInvitee(const QString& id)
{
    _invitees.removeIf([&id](const WizardInvitee& person) { return person.id == id; });
    refreshInvite();
}

void CreateTeamWizard::refreshInvite()
{
    while (QLayoutItem* item = _inviteLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (QWidget* widget = inner->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    const auto& search = _people->state();
    _searchSpinner->setVisible(search.loading);
    QSet<QString> excluded;
    if (const std::optional<QString>& viewer = _state->read(ownUserIdProvider).state())
        excluded.insert(*viewer);
    _results.clear();
    for (const User& user : visibleRoster(search.results, excluded))
        _results.append(WizardInvitee{user.id, user.displayName});

    if (!_invitees.isEmpty()) {
        auto* chips = new QWidget(_inviteArea);
        chips->setObjectName(QStringLiteral("wizardInvitees"));
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const WizardInvitee& person : std::as_const(_invitees)) {
            const QString id = person.id;
            row->addWidget(wizardInviteeChip(person, [this, id] {
                QMetaObject::invokeMethod(this, [this, id] { removeInvitee(id); }, Qt::QueuedConnection);
            }, chips));
        }
        row->addStretch(1);
        _inviteLayout->addWidget(chips);
    }
    if (!_results.isEmpty()) {
        auto* card = new QWidget(_inviteArea);
        card->setObjectName(QStringLiteral("wizardResults"));
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        for (const WizardInvitee& person : std::as_const(_results)) {
            const bool chosen = std::any_of(_invitees.cbegin(), _invitees.cend(),
                                            [&person](const WizardInvitee& other) { return other.id == person.id; });
            list->addWidget(new WizardResultRow(person, chosen, [this, person] {
                QMetaObject::invokeMethod(this, [this, person] { choose(person); }, Qt::QueuedConnection);
            }, card));
        }
        _inviteLayout->addWidget(card);
    } else {
        const int count = static_cast<int>(_invitees.size());
        const QString text = count > 0 ? QString::number(count) + QLatin1Char(' ')
                                             + (count == 1 ? QStringLiteral("person") : QStringLiteral("people"))
                                             + QStringLiteral(" will be invited")
                                       : QStringLiteral("Search for teammates to invite\nor skip to create now");
        auto* line = teamsText(text, AppleTypography::bodySmStyle(), ColorRole::TextSecondary, _inviteArea);
        line->setObjectName(QStringLiteral("wizardInviteNote"));
        line->setAlignment(Qt::AlignCenter);
        _inviteLayout->addWidget(line);
    }
    _inviteLayout->addStretch(1);
}

QCoro::Task<void> CreateTeamWizard::create()
{
    if (_creating)
        co_return;
    QPointer<CreateTeamWizard> self(this);
    _creating = true;
    refreshChrome();
    CreateTeamPlan plan;
    plan.name = _name->text().trimmed();
    const QString description = _description->text().trimmed();
    if (!description.isEmpty())
        plan.description = description;
    plan.projectName = _project->text().trimmed();
    plan.type = _type;
    plan.createServer = _server->value();
    plan.missionContent = missionDocumentContent(_why->text(), _what->text());
    const QString title = _missionTitle->text().trimmed();
    plan.missionTitle = title.isEmpty() ? plan.name + QStringLiteral(" - Mission") : title;
    plan.invitees = _invitees;
    // The sequence goes on when the wizard is closed meanwhile.
    const CreateTeamOutcome outcome = co_await runCreateTeamPlan(*_state, std::move(plan));
    if (!self || !self->_route)
        co_return;
    self->_creating = false;
    self->refreshChrome();
    SnackBarHost* snacks = SnackBarHost::forWidget(self->_route);
    if (snacks && outcome.missionFailed) {
        snacks->show(SnackBarRequest{
            QStringLiteral("Team created, but its mission document could not be set up. Set it from the team page."),
            {}, {}, 4000});
    }
    if (snacks && outcome.failedInvites > 0)
        snacks->show(SnackBarRequest{failedInvitesNotice(outcome.failedInvites), {}, {}, 4000});
    if (outcome.teamId)
        self->_route->close(*outcome.teamId);
    else
        self->_route->dismiss();
}

void installCreateTeamWizard(StateContainer& state, QWidget* window)
{
    QPointer<StateContainer> container(&state);
    QPointer<QWidget> host(window);
    TeamsWorkspaceSwitcherSource::setCreator(
        [container, host](std::function<void(std::optional<QString>)> done) {
            if (!container || !host) {
                done(std::nullopt);
                return;
            }
            auto showing = [](QPointer<StateContainer> state, QPointer<QWidget> context,
                              std::function<void(std::optional<QString>)> answer) -> QCoro::Task<void> {
                std::optional<QString> id;
                if (state && context) {
                    QCoro::Task<std::optional<QString>> shown = CreateTeamWizard::show(context, *state);
                    id = co_await std::move(shown);
                }
                answer(id);
            };
            spawn(showing(container, host, std::move(done)), "teams.wizard");
        });
}

} // namespace tolvik
