#include "screens/time_tracking/time_prompts.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/tracked_time_text.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "screens/time_tracking/time_form_parts.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

AppInput* promptField(const QString& label, const QString& hint)
{
    auto* field = new AppInput(AppInputVariant::compact);
    field->setLabel(label);
    field->setHintText(hint);
    return field;
}

FormFrame* framedIn(QWidget* owner)
{
    auto* frame = new FormFrame(owner);
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    return frame;
}

} // namespace

PauseEditor::PauseEditor(TimeTrackingNotifier& store, TimeRun run, TimeRunPause pause, std::function<void()> onDone,
                         QWidget* parent)
    : QWidget(parent), _store(store), _run(std::move(run)), _pause(std::move(pause)), _onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("pauseEditor"));
    _initialStart = formClockText(_pause.start);
    _initialEnd = formClockText(_pause.end);
    _start = promptField(QStringLiteral("Paused at"), QStringLiteral("14:57"));
    _start->setObjectName(QStringLiteral("pause-editor-start"));
    _end = promptField(QStringLiteral("Resumed at"), QStringLiteral("14:57"));
    _end->setObjectName(QStringLiteral("pause-editor-end"));
    _start->setText(_initialStart);
    _end->setText(_initialEnd);

    FormFrame* frame = framedIn(this);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(_start, 1);
    fields->addWidget(_end, 1);
    frame->addRow(fields);

    _line = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                            [] { return currentTokens().color(ColorRole::TextSecondary); });
    _line->setObjectName(QStringLiteral("pauseEditorLine"));
    frame->add(_line);

    auto* leading = new QWidget;
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(4);
    _spinner = new AppSpinner(AppSpinnerSize::xs);
    _spinner->hide();
    _delete = new AppButton(QStringLiteral("Delete pause"));
    _delete->setVariant(AppButtonVariant::link);
    _delete->setSize(AppButtonSize::xs);
    leadingRow->addWidget(_spinner);
    leadingRow->addWidget(_delete);
    _actions = new FormActions(QStringLiteral("Cancel"), QStringLiteral("Save"), leading);
    _actions->setOnCancel([this] {
        if (_onDone)
            _onDone();
    });
    frame->add(_actions);

    QPointer<PauseEditor> self(this);
    connect(_delete, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->remove(), "time.pauseEditor.delete");
    });
    for (AppInput* field : {_start, _end}) {
        connect(field, &AppInput::textChanged, this, [this] { refresh(); });
        connect(field, &AppInput::submitted, this, [self] {
            if (self)
                spawn(self->save(), "time.pauseEditor.save");
        });
    }
    refresh();
}

PauseEditor::~PauseEditor() = default;

AppButton* PauseEditor::saveButton() const
{
    return _actions->primaryButton();
}

AppButton* PauseEditor::cancelButton() const
{
    return _actions->cancelButton();
}

bool PauseEditor::untouched() const
{
    return _start->text() == _initialStart && _end->text() == _initialEnd;
}

std::optional<TimeSpan> PauseEditor::resolved() const
{
    if (untouched())
        return TimeSpan{_pause.start, _pause.end};
    const auto times = resolvePauseTimes(_pause.start, _start->text(), _end->text());
    if (!times)
        return std::nullopt;
    return TimeSpan{times->first, times->second};
}

std::optional<QString> PauseEditor::problem() const
{
    const auto span = resolved();
    if (!span)
        return QStringLiteral("Enter times like 2:57 PM or 1457.");
    if (untouched())
        return std::nullopt;
    const std::vector<TimeEntry>& entries = _run.entries();
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].id == _pause.entryId)
            return pauseProblem(entries[i], entries[i + 1], [](Instant moment) { return formShortTime(moment); },
                                span->start, span->end, _store.now());
    }
    return std::nullopt;
}

QString PauseEditor::lineText() const
{
    if (const auto wrong = problem())
        return *wrong;
    const auto span = resolved();
    return QStringLiteral("Paused ") + formatTrackedDuration(minutesBetween(span->start, span->end));
}

void PauseEditor::refresh()
{
    const bool wrong = problem().has_value();
    _line->setText(lineText());
    _line->setColorSource(wrong ? std::function<QColor()>([] { return currentTokens().color(ColorRole::Error); })
                                : std::function<QColor()>([] { return currentTokens().color(ColorRole::TextSecondary); }));
    const bool writing = _action.has_value();
    _start->setFieldEnabled(!writing);
    _end->setFieldEnabled(!writing);
    _delete->setInteractionEnabled(!writing);
    _spinner->setVisible(_action == QLatin1String("delete"));
    QPointer<PauseEditor> self(this);
    _actions->setOnPrimary(wrong ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            spawn(self->save(), "time.pauseEditor.save");
    }));
    _actions->setBusy(_action == QLatin1String("save"));
    _actions->setLocked(writing);
}

QCoro::Task<void> PauseEditor::save()
{
    const auto span = resolved();
    if (_action || !span || problem())
        co_return;
    if (untouched()) {
        if (_onDone)
            _onDone();
        co_return;
    }
    TimeTrackingNotifier* store = &_store;
    const QString id = _pause.entryId;
    const TimeSpan moved = *span;
    auto step = [store, id, moved] { return store->editPause(id, moved.start, moved.end); };
    co_await write(QStringLiteral("save"), std::move(step));
}

QCoro::Task<void> PauseEditor::remove()
{
    TimeTrackingNotifier* store = &_store;
    const QString id = _pause.entryId;
    auto job = [store, id] { return store->deletePause(id); };
    co_await write(QStringLiteral("delete"), std::move(job));
}

QCoro::Task<void> PauseEditor::write(QString action, std::function<QCoro::Task<void>()> operation)
{
    if (_action)
        co_return;
    QPointer<PauseEditor> self(this);
    _action = action;
    refresh();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _action.reset();
    refresh();
    if (failure) {
        showTimeFormFailure(this, failure);
        co_return;
    }
    if (_onDone)
        _onDone();
}

void PauseEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    if (QWidget* editor = _start->editor())
        editor->setFocus(Qt::OtherFocusReason);
}

StopNotePrompt::StopNotePrompt(TimeTrackingNotifier& store, TimeEntry entry, QString taskId,
                               std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), _store(store), _entry(std::move(entry)), _taskId(std::move(taskId)), _onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("stopNotePrompt"));
    // The task's own note only: the entry's note may belong to another task.
    for (const TimeAllocation& allocation : _entry.allocations) {
        if (allocation.taskId == _taskId) {
            _existing = allocation.note.value_or(QString());
            break;
        }
    }
    _note = promptField(QStringLiteral("What did you work on?"), QStringLiteral("Optional"));
    _note->setObjectName(QStringLiteral("stop-note"));
    _note->setText(_existing);
    FormFrame* frame = framedIn(this);
    frame->add(_note);
    _actions = new FormActions(QStringLiteral("Skip"), QStringLiteral("Save"));
    _actions->setOnCancel([this] {
        if (_onDone)
            _onDone();
    });
    QPointer<StopNotePrompt> self(this);
    _actions->setOnPrimary([self] {
        if (self)
            spawn(self->save(), "time.stopNote.save");
    });
    frame->add(_actions);
    connect(_note, &AppInput::submitted, this, [self] {
        if (self)
            spawn(self->save(), "time.stopNote.save");
    });
    refresh();
}

StopNotePrompt::~StopNotePrompt() = default;

AppButton* StopNotePrompt::saveButton() const
{
    return _actions->primaryButton();
}

AppButton* StopNotePrompt::skipButton() const
{
    return _actions->cancelButton();
}

void StopNotePrompt::refresh()
{
    _note->setFieldEnabled(!_saving);
    _actions->setBusy(_saving);
}

QCoro::Task<void> StopNotePrompt::save()
{
    if (_saving)
        co_return;
    const QString text = _note->text().trimmed();
    // An emptied note does not clear one already there.
    if (text.isEmpty() || text == _existing) {
        if (_onDone)
            _onDone();
        co_return;
    }
    QPointer<StopNotePrompt> self(this);
    _saving = true;
    refresh();
    TimeEntryEdit change;
    change.taskNotes = std::map<QString, std::optional<QString>>{{_taskId, text}};
    std::exception_ptr failure;
    try {
        (void)co_await _store.edit(_entry, std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _saving = false;
    refresh();
    if (failure) {
        showTimeFormFailure(this, failure);
        co_return;
    }
    if (_onDone)
        _onDone();
}

void StopNotePrompt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    if (QWidget* editor = _note->editor())
        editor->setFocus(Qt::OtherFocusReason);
}

} // namespace tolvik
