#include "screens/tasks/task_search_field.h"

#include "providers/state/hooks_holder.h"
#include "providers/state/listen.h"
#include "providers/state/provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/app_sidebar_search_row.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The window's task search fields in the order they were made.
struct TaskSearchFieldList
{
    QList<QPointer<TaskSearchField>> fields;
};

const Provider<HooksHolder<TaskSearchFieldList>> taskSearchFieldsProvider{
    "taskSearchFieldsProvider", [](StateContainer&) { return std::make_unique<HooksHolder<TaskSearchFieldList>>(); }};

QList<QPointer<TaskSearchField>>& taskSearchFieldsOf(StateContainer& state)
{
    QList<QPointer<TaskSearchField>>& fields = state.read(taskSearchFieldsProvider).hooks().fields;
    fields.removeAll(QPointer<TaskSearchField>());
    return fields;
}

} // namespace

TaskSearchField::TaskSearchField(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _field(new AppSearchField(AppSearchFieldVariant::sidebar))
{
    setObjectName(QStringLiteral("task-search-field"));
    _field->setHintText(QString::fromLatin1(kHint));
    _field->setSemanticLabel(QStringLiteral("Search tasks"));
    _field->setAutofocus(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AppSidebarSearchRow(_field));

    taskSearchFieldsOf(state).append(this);
    // The one search text: every copy shows it, with the caret at its end after an outside change.
    listen(select(state.read(taskFiltersProvider), [](const TaskFilters& f) { return f.search; }), this,
           [this](const QString& search) { _field->setValue(search); }, true);
    connect(_field, &AppSearchField::changed, this, [this](const QString& text) {
        if (_state)
            _state->read(taskProvider).view().setSearchQuery(text);
    });
}

TaskSearchField::~TaskSearchField()
{
    if (_state)
        taskSearchFieldsOf(*_state).removeAll(this);
}

QLineEdit* TaskSearchField::editor() const
{
    return _field->editor();
}

QString TaskSearchField::text() const
{
    return _field->text();
}

QLineEdit* taskSearchFocusNode(StateContainer& state)
{
    // A field that is not on screen cannot take the focus, so only shown ones count.
    QList<TaskSearchField*> shown;
    for (const QPointer<TaskSearchField>& field : taskSearchFieldsOf(state)) {
        if (field->isVisible())
            shown.append(field);
    }
    if (shown.isEmpty())
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    for (TaskSearchField* field : shown) {
        if (focus && (focus == field || field->isAncestorOf(focus)))
            return field->editor();
    }
    return shown.last()->editor();
}

} // namespace tolvik

#include "moc_task_search_field.cpp"
