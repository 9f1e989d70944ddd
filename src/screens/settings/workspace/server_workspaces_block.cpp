#include "screens/settings/workspace/server_workspaces_block.h"

#include "core/theme/app_tokens.h"
#include "providers/admin/server_admin_notifiers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/settings/workspace/server_section_parts.h"
#include "utils/async/spawn.h"
#include "widgets/display/amount_text.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <exception>

namespace tolvik {

QString workspaceSpendLine(const WorkspaceAiLimit& workspace)
{
    const QString spent = formatInr(workspace.spent(), InrSmallAmounts::twoDecimals);
    if (!workspace.capInr)
        return spent + QStringLiteral(" spent this month");
    const QString cap = formatInr(*workspace.capInr, InrSmallAmounts::twoDecimals);
    QString line = spent + QStringLiteral(" of ") + cap + QStringLiteral(" spent this month");
    if (workspace.tripped)
        line += QStringLiteral(" - AI paused");
    return line;
}

// Block

ServerWorkspacesBlock::ServerWorkspacesBlock(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("server-workspaces"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(server_section::heading(QStringLiteral("Workspaces"), this));
    auto* inside = new QWidget();
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchBox = new QWidget(inside);
    auto* searchLine = new QVBoxLayout(searchBox);
    searchLine->setContentsMargins(16, 12, 16, 12);
    _search = new AppSearchField(AppSearchFieldVariant::standard, searchBox);
    _search->setObjectName(QStringLiteral("server-workspaces-search"));
    _search->setHintText(QStringLiteral("Search workspaces"));
    _search->setValue(state.read(serverWorkspacesProvider).state().query);
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) { onSearch(text); });
    searchLine->addWidget(_search);
    column->addWidget(searchBox);
    auto* list = new QWidget(inside);
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    column->addWidget(list);
    outer->addWidget(new SettingsCard(inside, this));
    listen(state.read(serverWorkspacesProvider), this, [this](const ServerWorkspacesState&) { render(); }, true);

    // Opened at the workspaces: scroll here once laid out.
    if (state.read(settingsAnchorProvider).consume(QStringLiteral("workspaces"))) {
        QTimer::singleShot(0, this, [this] {
            for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    scroll->ensureWidgetVisible(this, 0, 0);
                    break;
                }
            }
        });
    }
}

ServerWorkspacesBlock::~ServerWorkspacesBlock()
{
    _debounce.cancel();
}

ServerWorkspaceRow* ServerWorkspacesBlock::row(const QString& workspaceId) const
{
    return _rows.value(workspaceId).data();
}

void ServerWorkspacesBlock::onSearch(const QString& text)
{
    _debounce.cancel();
    if (!_state)
        return;
    const QString query = text.trimmed();
    if (query == _state->read(serverWorkspacesProvider).state().query)
        return;
    QPointer<ServerWorkspacesBlock> self(this);
    _debounce = Scheduler::instance().singleShot(kSearchDelayMs, [self, query] {
        if (self && self->_state)
            spawn(self->_state->read(serverWorkspacesProvider).load(query), "server workspaces search");
    });
}

void ServerWorkspacesBlock::render()
{
    if (!_state)
        return;
    const ServerWorkspacesState& state = _state->read(serverWorkspacesProvider).state();
    QWidget* holder = _list->parentWidget();
    QSet<QString> shown;
    if (state.workspaces) {
        for (const WorkspaceAiLimit& workspace : *state.workspaces)
            shown.insert(workspace.workspaceId);
    }
    // Rows that stay keep their typing; everything else goes.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            auto* kept = qobject_cast<ServerWorkspaceRow*>(widget);
            if (!kept || !shown.contains(kept->workspace().workspaceId)) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
        }
        delete item;
    }
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (!it.value() || !shown.contains(it.key()))
            it = _rows.erase(it);
        else
            ++it;
    }
    if (!state.workspaces && state.loading)
        _list->addWidget(server_section::loading(holder));
    if (state.workspaces && state.workspaces->isEmpty())
        _list->addWidget(server_section::note(state.query.isEmpty() ? QStringLiteral("No workspaces yet")
                                                                    : QStringLiteral("No workspace matches"),
                                              holder));
    if (state.workspaces) {
        QSet<QString> placed;
        for (const WorkspaceAiLimit& workspace : *state.workspaces) {
            if (placed.contains(workspace.workspaceId))
                continue;
            placed.insert(workspace.workspaceId);
            _list->addWidget(new SettingsDivider(SettingsDividerInset::none, holder));
            ServerWorkspaceRow* row = _rows.value(workspace.workspaceId).data();
            if (row) {
                row->setWorkspace(workspace);
            } else {
                row = new ServerWorkspaceRow(*_state, workspace, holder);
                _rows.insert(workspace.workspaceId, row);
            }
            _list->addWidget(row);
            row->show();
        }
    }
    if (state.error)
        _list->addWidget(server_section::errorText(*state.error, holder));
    if (state.cursor) {
        QPointer<StateContainer> container = _state;
        _list->addWidget(server_section::loadMore(state.loadingMore, [container] {
            if (container)
                spawn(container->read(serverWorkspacesProvider).loadMore(), "server workspaces more");
        }, holder));
    }
}

// Row

ServerWorkspaceRow::ServerWorkspaceRow(StateContainer& state, WorkspaceAiLimit workspace, QWidget* parent)
    : QWidget(parent), _state(&state), _workspace(std::move(workspace))
{
    setObjectName(QStringLiteral("server-workspace-") + _workspace.workspaceId);
    _line = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _line->setContentsMargins(16, 12, 16, 12);
    _line->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString shownName = _workspace.name && !_workspace.name->isEmpty() ? *_workspace.name
                                                                            : QStringLiteral("Unnamed workspace");
    _name = new SettingsText(shownName, SettingsText::Role::body, {}, this);
    _name->setWordWrap(false);
    texts->addWidget(_name);
    auto muted = [](const AppTokens& tokens) { return tokens.ink(40); };
    _spend = new SettingsText(QString(), SettingsText::Role::caption, muted, this);
    _spend->setObjectName(QStringLiteral("server-workspace-spend"));
    texts->addWidget(_spend);
    _loweredLabel = new SettingsText(QString(), SettingsText::Role::caption, muted, this);
    _loweredLabel->setObjectName(QStringLiteral("server-workspace-lowered"));
    texts->addWidget(_loweredLabel);
    _errorLabel = new SettingsText(QString(), SettingsText::Role::caption,
                                   [](const AppTokens& tokens) { return tokens.colors.destructive; }, this);
    _errorLabel->setObjectName(QStringLiteral("server-workspace-error"));
    texts->addWidget(_errorLabel);
    _line->addLayout(texts, 3);

    auto* field = new QHBoxLayout;
    field->setSpacing(8);
    _ceiling = new AppInput(AppInputVariant::standard, 1, this);
    _ceiling->setObjectName(QStringLiteral("server-workspace-ceiling-") + _workspace.workspaceId);
    _ceiling->setHintText(QStringLiteral("No ceiling"));
    _ceiling->setAccessibleName(QStringLiteral("Monthly AI ceiling for ") + shownName);
    if (QLineEdit* edit = ceilingEdit()) {
        // Digits and the point only: no sign, no exponent.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setAccessibleName(_ceiling->accessibleName());
        connect(edit, &QLineEdit::textEdited, this, [this] {
            _edited = true;
            refresh();
        });
    }
    _ceiling->setText(stored());
    connect(_ceiling, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_ceiling, &AppInput::submitted, this, [this] { save(); });
    field->addWidget(_ceiling, 1);
    _saveButton = new AppButton(QStringLiteral("Save"));
    _saveButton->setObjectName(QStringLiteral("server-workspace-save"));
    _saveButton->setVariant(AppButtonVariant::primary);
    _saveButton->setSize(AppButtonSize::sm);
    connect(_saveButton, &AppInteraction::tapped, this, [this] { save(); });
    field->addWidget(_saveButton, 0, Qt::AlignVCenter);
    _line->addLayout(field, 2);
    layoutForWidth();
    refresh();
}

ServerWorkspaceRow::~ServerWorkspaceRow() = default;

QLineEdit* ServerWorkspaceRow::ceilingEdit() const
{
    return qobject_cast<QLineEdit*>(_ceiling->editor());
}

QString ServerWorkspaceRow::stored() const
{
    return amountFieldText(_workspace.ceilingInr);
}

std::optional<double> ServerWorkspaceRow::amount() const
{
    const QString text = _ceiling->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

bool ServerWorkspaceRow::valid() const
{
    if (_ceiling->text().trimmed().isEmpty())
        return true;
    const std::optional<double> number = amount();
    return number && std::isfinite(*number) && *number >= 0;
}

bool ServerWorkspaceRow::canSave() const
{
    return _ceiling->text().trimmed() != stored() && valid() && !_saving;
}

QString ServerWorkspaceRow::spendText() const
{
    return _spend->text();
}

QString ServerWorkspaceRow::loweredText() const
{
    return _loweredLabel->isVisibleTo(this) ? _loweredLabel->text() : QString();
}

void ServerWorkspaceRow::setWorkspace(const WorkspaceAiLimit& workspace)
{
    _workspace = workspace;
    const QString shownName = _workspace.name && !_workspace.name->isEmpty() ? *_workspace.name
                                                                            : QStringLiteral("Unnamed workspace");
    _name->setText(shownName);
    // Untouched fields follow the server; typing is never overwritten.
    if (!_edited && _ceiling->text() != stored())
        _ceiling->setText(stored());
    refresh();
}

void ServerWorkspaceRow::save()
{
    if (!canSave())
        return;
    spawn(saveNow(), "server workspace ceiling");
}

QCoro::Task<void> ServerWorkspaceRow::saveNow()
{
    QPointer<ServerWorkspaceRow> self(this);
    QPointer<StateContainer> state = _state;
    if (!state)
        co_return;
    const std::optional<double> noted = _workspace.limitInr;
    const QString workspaceId = _workspace.workspaceId;
    const std::optional<double> ceiling = amount();
    _saving = true;
    _error.reset();
    _lowered.reset();
    refresh();
    std::optional<WorkspaceAiLimit> answer;
    std::optional<QString> failure;
    try {
        answer = co_await state->read(serverWorkspacesProvider).setCeiling(workspaceId, ceiling);
    } catch (...) {
        failure = ServerWorkspacesNotifier::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (answer) {
        self->_edited = false;
        if (noted && answer->limitInr && *answer->limitInr < *noted)
            self->_lowered = answer->limitInr;
        if (self->_ceiling->text() != self->stored())
            self->_ceiling->setText(self->stored());
    } else {
        self->_error = failure;
    }
    self->_saving = false;
    self->refresh();
}

void ServerWorkspaceRow::refresh()
{
    _spend->setText(workspaceSpendLine(_workspace));
    const QString lowered = _lowered ? formatInr(*_lowered, InrSmallAmounts::twoDecimals) : QString();
    _loweredLabel->setText(_lowered ? QStringLiteral("Its admins' limit was lowered to ") + lowered + QStringLiteral(".")
                                    : QString());
    _loweredLabel->setVisible(_lowered.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _ceiling->setFieldEnabled(!_saving);
    _ceiling->setInvalid(_error.has_value());
    _saveButton->setLoading(_saving);
    _saveButton->setInteractionEnabled(canSave());
}

void ServerWorkspaceRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutForWidth();
}

void ServerWorkspaceRow::layoutForWidth()
{
    // Side by side in windows 768 wide and more; the field under the texts below that.
    const QWidget* top = window();
    const bool wide = top && top->width() >= 768;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_line->direction() != direction)
        _line->setDirection(direction);
}

} // namespace tolvik
