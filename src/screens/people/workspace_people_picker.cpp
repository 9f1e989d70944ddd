#include "screens/people/workspace_people_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/people_search_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/clamped_text.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/text_controller.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

const QString kWorkspacePeopleNameKey = QStringLiteral("name:");

QString workspacePeopleKey(const User& user)
{
    return QStringLiteral("person:") + user.id;
}

} // namespace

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

// A row is built afresh for the person it shows (its trailing controls come
// from the owner); only those on screen exist.
class WorkspacePeoplePicker::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(WorkspacePeoplePicker& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        if (key == kWorkspacePeopleNameKey)
            return _owner._shownName ? nameRow(*_owner._shownName, slot) : nullptr;
        const qsizetype at = _owner._shownAt.value(key, -1);
        return at < 0 ? nullptr : personRow(_owner._shown.at(at), slot);
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        _measured = HeldRowsDelegate::measureRow(row, key, width);
        return _measured;
    }
    // Rows are alike: the last one measured stands for the rest.
    int estimateHeight(const QString&, int) const override { return _measured > 0 ? _measured : 48; }

private:
    QWidget* personRow(const User& user, QWidget* slot) const
    {
        const WorkspacePeoplePickerConfig& config = _owner._config;
        PersonRowConfig row;
        row.name = user.displayName.isEmpty() ? user.email : user.displayName;
        if (!user.isAgent())
            row.id = user.id;
        row.avatarUrl = user.avatarUrl;
        row.detail = personSearchDetail(user.standing, _owner._shownWorkspace, user.email);
        row.agent = user.isAgent();
        if (user.isAgent() && user.isPurposeBuilt)
            row.agentSeatId = user.id;
        if (config.trailingFor) {
            if (std::optional<QList<QWidget*>> trailing = config.trailingFor(user))
                row.trailing = *trailing;
        }
        if (config.enabled && config.onPick) {
            const auto onPick = config.onPick;
            row.onTap = [onPick, user] { onPick(user); };
        }
        auto* widget = new PersonRow(std::move(row), slot);
        widget->setObjectName(QStringLiteral("person-") + user.id);
        return widget;
    }
    QWidget* nameRow(const QString& name, QWidget* slot) const
    {
        const WorkspacePeoplePickerConfig& config = _owner._config;
        PersonRowConfig row;
        row.name = name;
        row.detail = config.useNameLabel;
        if (config.enabled) {
            const auto onUseName = config.onUseName;
            row.onTap = [onUseName, name] { onUseName(name); };
        }
        auto* widget = new PersonRow(std::move(row), slot);
        widget->setObjectName(QStringLiteral("name-") + name);
        return widget;
    }

    WorkspacePeoplePicker& _owner;
    mutable int _measured = 0;
};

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

    // As high as its rows up to the most height; the surface under them shows through,
    // as it did under the column they replaced.
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("workspacePeopleRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    _list->setFixedHeight(0);
    _list->setDelegate(std::make_unique<Rows>(*this));
    connect(_list, &KeyedList::contentHeightChanged, this, [this](qint64 height) {
        _list->setFixedHeight(int(std::min<qint64>(height, listMaxHeight())));
    });
    column->addWidget(_list);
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
    connect(field, &AppSearchField::submitted, this, [this](const QString&) {
        if (!_config.enterPicks || !_config.enabled)
            return;
        const QList<User> listed = listedUsers();
        if (!query().trimmed().isEmpty() && !listed.isEmpty() && _config.onPick) {
            _config.onPick(listed.first());
            return;
        }
        if (const std::optional<QString> name = offeredName(); name && _config.onUseName)
            _config.onUseName(*name);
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
    _configChanged = true;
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

    const QList<User> users = listedUsers();
    const std::optional<QString> name = offeredName();
    const std::optional<QString> workspaceName = _container->read(workspaceNameProvider(_config.teamId)).state();
    // Every row reads the configuration and the workspace's name: when either changed, those on screen are built again.
    const bool allChanged = std::exchange(_configChanged, false) || workspaceName != _shownWorkspace;
    QStringList keys;
    QStringList changed;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < users.size(); ++i) {
        const User& user = users.at(i);
        const QString key = workspacePeopleKey(user);
        if (at.contains(key))
            continue;
        at.insert(key, i);
        const qsizetype before = _shownAt.value(key, -1);
        if (before >= 0 && !_shown.at(before).sameFields(user))
            changed << key;
        keys << key;
    }
    if (name) {
        keys << kWorkspacePeopleNameKey;
        if (_shownName && *_shownName != *name)
            changed << kWorkspacePeopleNameKey;
    }
    _shown = users;
    _shownAt = std::move(at);
    _shownName = name;
    _shownWorkspace = workspaceName;
    _list->setKeys(keys);
    if (allChanged)
        changed = keys;
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _list->setFixedHeight(int(std::min<qint64>(_list->contentHeight(), listMaxHeight())));
    // No rows take no room, not even the gap before them.
    _list->setVisible(!keys.isEmpty());

    _emptyShown = users.isEmpty() && !name && _config.emptyText && query().trimmed().size() >= 2
                  && !(searching && (state.loading || state.failed));
    if (_empty) {
        static_cast<QVBoxLayout*>(layout())->removeWidget(_empty);
        _empty->hide();
        _empty->deleteLater();
        _empty = nullptr;
    }
    if (_emptyShown) {
        auto* empty = new ClampedText(*_config.emptyText, [] { return AppleTypography::captionStyle().toFont(); },
                                      [] { return currentTokens().ink(InkStep::ink35); }, 2, this);
        empty->setObjectName(QStringLiteral("workspacePeopleEmpty"));
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(_list) + 1, empty, 0, Qt::AlignHCenter);
        _empty = empty;
    }
}

} // namespace tolvik
