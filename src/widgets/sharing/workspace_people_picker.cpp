#include "widgets/sharing/workspace_people_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/people_search_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/display/clamped_text.h"
#include "widgets/sharing/person_row.h"
#include "widgets/sharing/retry_line.h"
#include "widgets/search/app_search_field.h"
#include "widgets/ui/app_spinner.h"
#include "widgets/ui/text_controller.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

QList<User> rosterMatches(const QList<User>& users, const QString& query, const QSet<QString>& excludeIds)
{
    const QString needle = query.trimmed().toLower();
    QList<User> matches;
    for (const User& user : users) {
        if (excludeIds.contains(user.id))
            continue;
        if (needle.isEmpty() || user.displayName.toLower().contains(needle))
            matches.append(user);
    }
    return matches;
}

std::optional<QString> typedName(const QString& query, const QStringList& names)
{
    // Unicode white space, so a no-break space joins words like a blank.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = query;
    name.replace(blanks, QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const QString lower = name.toLower();
    for (const QString& other : names) {
        if (other.trimmed().toLower() == lower)
            return std::nullopt;
    }
    return name;
}

WorkspacePeoplePicker::WorkspacePeoplePicker(StateContainer& container, WorkspacePeoplePickerConfig config,
                                             QWidget* parent)
    : QWidget(parent), _container(&container), _config(std::move(config))
{
    setObjectName(QStringLiteral("workspacePeoplePicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    buildField();

    _statusLayout = new QVBoxLayout;
    _statusLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_statusLayout);

    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("workspacePeopleRows"));
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_rows);
    _scroll->viewport()->setAutoFillBackground(false);
    _rows->setAutoFillBackground(false);
    column->addWidget(_scroll);
    column->addStretch(1);

    connect(&_search, &PeopleSearchControllerBase::stateChanged, this, &WorkspacePeoplePicker::onResults);
    watchScope();
    runSearch();
    rebuildRows();
}

WorkspacePeoplePicker::~WorkspacePeoplePicker()
{
    disconnect(_scopeWatch);
    _search.dispose();
}

void WorkspacePeoplePicker::buildField()
{
    _query = new TextController(QString(), this);
    auto* field = new AppSearchField(AppSearchFieldVariant::standard, this);
    field->setObjectName(QStringLiteral("workspacePeopleSearchField"));
    field->setController(_query);
    field->setHintText(_config.hint);
    field->setAutofocus(_config.autofocus);
    auto* spinner = new AppSpinner(AppSpinnerSize::xs);
    spinner->setObjectName(QStringLiteral("workspacePeopleSearchSpinner"));
    field->setTrailing(spinner);
    spinner->hide();
    _fieldSpinner = spinner;
    connect(_query, &TextController::textChanged, this, [this](const QString&) {
        runSearch();
        rebuildRows();
    });
    static_cast<QVBoxLayout*>(layout())->addWidget(field);
    _field = field;
}

QString WorkspacePeoplePicker::query() const
{
    return _query->text();
}

void WorkspacePeoplePicker::setQuery(const QString& query)
{
    _query->setText(query);
}

void WorkspacePeoplePicker::setConfig(WorkspacePeoplePickerConfig config)
{
    const bool newTeam = config.teamId != _config.teamId;
    _config = std::move(config);
    static_cast<AppSearchField*>(_field)->setHintText(_config.hint);
    if (newTeam)
        watchScope();
    runSearch();
    rebuildRows();
}

void WorkspacePeoplePicker::watchScope()
{
    disconnect(_scopeWatch);
    // A new signed-in user is a new scope: search again under it.
    _scopeWatch = listen(_container->read(peopleSearchScopeProvider(_config.teamId)), this,
                         [this](const std::optional<QString>&) { runSearch(); });
}

void WorkspacePeoplePicker::runSearch()
{
    if (_config.roster)
        return;
    _search.searchWorkspace(*_container, query(), _config.teamId);
}

QList<User> WorkspacePeoplePicker::listedUsers() const
{
    if (_config.roster)
        return rosterMatches(*_config.roster, query(), _config.excludeIds).mid(0, kRosterLimit);
    return visibleRoster(_search.state().results, _config.excludeIds, _config.showAgents, _config.showExternal);
}

std::optional<QString> WorkspacePeoplePicker::offeredName() const
{
    if (!_config.onUseName)
        return std::nullopt;
    QStringList names;
    for (const User& user : listedUsers())
        names.append(user.displayName);
    return typedName(query(), names);
}

void WorkspacePeoplePicker::onResults()
{
    rebuildRows();
    if (!_config.onResults)
        return;
    // Owners hear of the listed users one turn later, and only while the picker exists.
    QTimer::singleShot(0, this, [this] {
        if (_config.onResults)
            _config.onResults(listedUsers());
    });
}

void WorkspacePeoplePicker::rebuildRows()
{
    const auto& state = _search.state();
    const bool searching = !_config.roster;
    _fieldSpinner->setVisible(searching && state.loading);

    if (_retry) {
        _retry->hide();
        _retry->deleteLater();
        _retry = nullptr;
    }
    if (searching && state.failed) {
        QPointer<WorkspacePeoplePicker> self(this);
        _retry = new RetryLine(QStringLiteral("Couldn't search people."), [self] {
            if (self)
                self->_search.retry();
        }, this);
        _statusLayout->addWidget(_retry);
    }

    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<User> users = listedUsers();
    const std::optional<QString> workspaceName = _container->read(workspaceNameProvider(_config.teamId)).state();
    const bool enabled = _config.enabled;
    for (const User& user : users) {
        PersonRowConfig row;
        row.name = user.displayName.isEmpty() ? user.email : user.displayName;
        if (!user.isAgent())
            row.id = user.id;
        row.avatarUrl = user.avatarUrl;
        row.detail = personSearchDetail(user.standing, workspaceName, user.email);
        row.agent = user.isAgent();
        if (user.isAgent() && user.isPurposeBuilt)
            row.agentSeatId = user.id;
        if (_config.trailingFor) {
            if (std::optional<QList<QWidget*>> trailing = _config.trailingFor(user))
                row.trailing = *trailing;
        }
        if (enabled && _config.onPick) {
            const auto onPick = _config.onPick;
            row.onTap = [onPick, user] { onPick(user); };
        }
        auto* widget = new PersonRow(std::move(row), _rows);
        widget->setObjectName(QStringLiteral("person-") + user.id);
        _rowsLayout->addWidget(widget);
    }

    const std::optional<QString> name = offeredName();
    if (name) {
        PersonRowConfig row;
        row.name = *name;
        row.detail = _config.useNameLabel;
        if (enabled) {
            const auto onUseName = _config.onUseName;
            const QString used = *name;
            row.onTap = [onUseName, used] { onUseName(used); };
        }
        auto* widget = new PersonRow(std::move(row), _rows);
        widget->setObjectName(QStringLiteral("name-") + *name);
        _rowsLayout->addWidget(widget);
    }

    _emptyShown = users.isEmpty() && !name && _config.emptyText && query().trimmed().size() >= 2
                  && !(searching && (state.loading || state.failed));
    if (_emptyShown) {
        auto* empty = new ClampedText(*_config.emptyText, [] { return AppleTypography::captionStyle().toFont(); },
                                      [] { return currentTokens().ink(InkStep::ink35); }, 2, _rows);
        empty->setObjectName(QStringLiteral("workspacePeopleEmpty"));
        _rowsLayout->addWidget(empty, 0, Qt::AlignHCenter);
    }
    _rowsLayout->addStretch(1);

    if (_config.maxHeight) {
        _scroll->setMaximumHeight(*_config.maxHeight);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        _scroll->setMaximumHeight(QWIDGETSIZE_MAX);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    _rows->adjustSize();
    if (!_config.maxHeight)
        _scroll->setMinimumHeight(_rows->sizeHint().height());
}

} // namespace tolvik
