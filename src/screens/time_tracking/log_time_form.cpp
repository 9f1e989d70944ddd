#include "screens/time_tracking/log_time_form.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "screens/time_tracking/time_form_parts.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QUuid>

namespace tolvik {
namespace {

constexpr qint64 kMicrosPerMinute = 60'000'000;

QString dayChoiceLabel(int offset)
{
    if (offset == 0)
        return QStringLiteral("Today");
    if (offset == 1)
        return QStringLiteral("Yesterday");
    return QString::number(offset) + QStringLiteral(" days ago");
}

// The wall-clock time `minutes` after midnight of `day`; none in a gap the zone skips over.
std::optional<Instant> wallClockOn(QDate day, qint64 minutes)
{
    const QDateTime local(day, QTime(static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)), localTimeZone());
    return instantFromDateTime(local);
}

AppInput* compactField(const QString& key, const QString& label, const QString& hint)
{
    auto* field = new AppInput(AppInputVariant::compact);
    if (!key.isEmpty())
        field->setObjectName(key);
    field->setLabel(label);
    field->setHintText(hint);
    return field;
}

} // namespace

LogTimeForm::LogTimeForm(TimeTrackingNotifier& store, LogTimeFormInputs inputs, QWidget* parent)
    : QWidget(parent), _store(store), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("logTimeForm"));
    _editing = _in.entry;
    if (_in.run && _in.run->entries().size() >= 2)
        _segments = _in.run->entries();
    _exact = _editing.has_value();
    const Instant now = _store.now();
    _dayOffset = _editing ? daysAgo(_editing->startedAt) : 0;

    _duration = compactField(QStringLiteral("time-form-duration"), QStringLiteral("Duration"),
                             QStringLiteral("e.g. 45m, 1h 30m"));
    _start = compactField(QStringLiteral("time-form-start"), QStringLiteral("Start"), QString());
    _end = compactField(QStringLiteral("time-form-end"), QStringLiteral("End"), QString());
    _note = compactField(QString(), QStringLiteral("Note"), QStringLiteral("What did you work on?"));
    _note->setObjectName(QStringLiteral("time-form-note"));

    if (_editing && _editing->endedAt)
        _duration->setText(formatTrackedDuration(_editing->spanMinutes(now)));
    _start->setText(formClockText(_editing ? _editing->startedAt : now.plusMicros(-60 * kMicrosPerMinute)));
    _end->setText(formClockText(_editing && _editing->endedAt ? *_editing->endedAt : now));
    if (_editing)
        _initialNote = _editing->noteFor(_in.taskId).value_or(QString());
    _note->setText(_initialNote);

    _day = new OptionPicker;
    QList<PickerOption> days;
    for (int offset = 0; offset < kDayChoices; ++offset) {
        PickerOption option;
        option.id = offset;
        option.displayName = dayChoiceLabel(offset);
        days.push_back(option);
    }
    _day->setOptions(days);
    _day->setSemanticLabel(QStringLiteral("Day"));
    _day->setAccessibleName(QStringLiteral("Day"));
    _day->setOnChanged([this](const QVariant& value) {
        _dayOffset = value.isValid() ? value.toInt() : 0;
        timesChanged();
    });
    auto* dayField = new AppLabeledField(QStringLiteral("Day"), _day);
    // The list announces itself as "Day"; the visible label would say it twice.
    if (QWidget* label = dayField->labelWidget())
        label->setAccessibleName(QString());

    auto* frame = new FormFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    _timesRow = new QWidget;
    auto* times = new QHBoxLayout(_timesRow);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(8);
    times->addWidget(dayField, 1);
    times->addWidget(_start, 1);
    times->addWidget(_end, 1);
    frame->add(_timesRow);
    frame->add(_duration);

    auto* lineRow = new QWidget;
    auto* line = new QHBoxLayout(lineRow);
    line->setContentsMargins(0, 0, 0, 0);
    _line = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                            [] { return currentTokens().color(ColorRole::TextSecondary); });
    _line->setObjectName(QStringLiteral("timeFormLine"));
    _line->setWordWrap(true);
    line->addWidget(_line, 1);
    if (!_editing) {
        _toggle = new AppButton;
        _toggle->setVariant(AppButtonVariant::link);
        _toggle->setSize(AppButtonSize::xs);
        connect(_toggle, &AppInteraction::tapped, this, [this] { toggleMode(); });
        line->addWidget(_toggle);
    }
    frame->add(lineRow);
    frame->add(_note);

    _actions = new FormActions(QStringLiteral("Cancel"), _editing ? QStringLiteral("Save") : QStringLiteral("Add time"));
    _actions->setOnCancel([this] {
        if (_in.onDone)
            _in.onDone();
    });
    frame->add(_actions);

    connect(_start, &AppInput::textChanged, this, [this] {
        if (!_writing)
            timesChanged();
    });
    connect(_end, &AppInput::textChanged, this, [this] {
        if (!_writing)
            timesChanged();
    });
    connect(_duration, &AppInput::textChanged, this, [this] {
        if (!_writing)
            durationChanged();
    });
    connect(_note, &AppInput::textChanged, this, [this] {
        if (!_writing)
            refresh();
    });
    for (AppInput* field : {_duration, _start, _end, _note}) {
        connect(field, &AppInput::submitted, this, [this, field] { submitFrom(field); });
        if (QWidget* editor = field->editor())
            editor->installEventFilter(this);
    }
    refresh();
}

LogTimeForm::~LogTimeForm() = default;

AppButton* LogTimeForm::primaryButton() const
{
    return _actions->primaryButton();
}

AppButton* LogTimeForm::cancelButton() const
{
    return _actions->cancelButton();
}

QDate LogTimeForm::today() const
{
    return toLocalDateTime(_store.now()).date();
}

int LogTimeForm::daysAgo(Instant moment) const
{
    return static_cast<int>(toLocalDateTime(moment).date().daysTo(today()));
}

void LogTimeForm::setDayOffset(int offset)
{
    _dayOffset = offset;
    timesChanged();
}

bool LogTimeForm::startUnchanged() const
{
    return _editing && daysAgo(_editing->startedAt) == _dayOffset && _start->text() == formClockText(_editing->startedAt);
}

bool LogTimeForm::unchangedSpan(const TimeSpan& span) const
{
    return _editing && _editing->endedAt && span.start == _editing->startedAt && span.end == *_editing->endedAt;
}

std::optional<TimeSpan> LogTimeForm::resolved() const
{
    if (!_exact) {
        const auto minutes = parseTrackedDuration(_duration->text());
        if (!minutes)
            return std::nullopt;
        QDateTime local = toLocalDateTime(_store.now());
        local.setTime(QTime(local.time().hour(), local.time().minute()));
        const auto end = instantFromDateTime(local);
        if (!end)
            return std::nullopt;
        return TimeSpan{end->plusMicros(-*minutes * kMicrosPerMinute), *end};
    }
    const auto s = parseTimeOfDay(_start->text());
    if (!s)
        return std::nullopt;
    const QDate day = today().addDays(-_dayOffset);
    const bool keepStart = startUnchanged();
    const std::optional<Instant> start = keepStart ? std::optional<Instant>(_editing->startedAt) : wallClockOn(day, *s);
    if (!start)
        return std::nullopt;
    const bool ownEnd = _editing && _editing->endedAt;
    if (_endFollowsDuration) {
        const auto minutes = parseTrackedDuration(_duration->text());
        if (!minutes)
            return std::nullopt;
        if (ownEnd && keepStart && _editing->spanMinutes(_store.now()) == *minutes)
            return TimeSpan{_editing->startedAt, *_editing->endedAt};
        return TimeSpan{*start, start->plusMicros(*minutes * kMicrosPerMinute)};
    }
    const auto e = parseTimeOfDay(_end->text());
    if (!e)
        return std::nullopt;
    if (ownEnd && keepStart && _end->text() == formClockText(*_editing->endedAt))
        return TimeSpan{_editing->startedAt, *_editing->endedAt};
    // An end before the start crosses midnight; equal times are an empty block, refused below,
    // not a whole day.
    const std::optional<Instant> end = wallClockOn(*e < *s ? day.addDays(1) : day, *e);
    if (!end)
        return std::nullopt;
    return TimeSpan{*start, *end};
}

std::optional<QString> LogTimeForm::problemFor(const std::optional<TimeSpan>& span) const
{
    if (!span) {
        if (_exact && !parseTimeOfDay(_start->text()))
            return QStringLiteral("Enter a start like 2:57 PM or 1457.");
        if (_exact && !_endFollowsDuration)
            return QStringLiteral("Enter an end like 2:57 PM or 1457.");
        if (!_duration->text().trimmed().isEmpty())
            return QStringLiteral("Try something like 45m, 1h 30m or 1.5h.");
        return std::nullopt;
    }
    if (unchangedSpan(*span))
        return std::nullopt;
    if (span->end > _store.now().plusMicros(60'000'000))
        return QStringLiteral("A block can't end in the future.");
    const qint64 minutes = span->end.microsSince(span->start) / kMicrosPerMinute;
    if (minutes < 1)
        return QStringLiteral("The end has to come after the start.");
    if (!_segments && minutes > 1440)
        return QStringLiteral("A single block cannot be longer than 24 hours.");
    if (_segments) {
        const TimeEntry& first = _segments->front();
        if (first.endedAt && span->start >= *first.endedAt)
            return QStringLiteral("The start has to come before ") + formShortTime(*first.endedAt)
                   + QStringLiteral(", when it first paused.");
        const TimeEntry& last = _segments->back();
        if (span->end <= last.startedAt)
            return QStringLiteral("The end has to come after ") + formShortTime(last.startedAt)
                   + QStringLiteral(", when it last resumed.");
    }
    return std::nullopt;
}

std::optional<QString> LogTimeForm::problem() const
{
    return problemFor(resolved());
}

bool LogTimeForm::problemShown() const
{
    return problem().has_value() && (_exact || _showProblem);
}

QString LogTimeForm::lineText() const
{
    const auto span = resolved();
    const auto wrong = problemFor(span);
    if (wrong && (_exact || _showProblem))
        return *wrong;
    if (!span)
        return QStringLiteral("Ends now");
    QString text = formShortTime(span->start) + QStringLiteral(" – ") + formShortTime(span->end);
    if (!_segments)
        text += QStringLiteral(" · ") + formatTrackedDuration(minutesBetween(span->start, span->end));
    return text;
}

void LogTimeForm::write(AppInput* field, const QString& text)
{
    _writing = true;
    field->setText(text);
    _writing = false;
}

void LogTimeForm::timesChanged()
{
    _endFollowsDuration = false;
    if (const auto span = resolved())
        write(_duration, formatTrackedDuration(minutesBetween(span->start, span->end)));
    refresh();
}

void LogTimeForm::durationChanged()
{
    _showProblem = false;
    if (_exact) {
        _endFollowsDuration = true;
        if (const auto span = resolved())
            write(_end, formClockText(span->end));
    }
    refresh();
}

void LogTimeForm::toggleMode()
{
    if (_editing)
        return;
    if (!_exact) {
        if (const auto span = resolved()) {
            write(_start, formClockText(span->start));
            write(_end, formClockText(span->end));
            _dayOffset = daysAgo(span->start);
        }
    }
    _endFollowsDuration = false;
    _exact = !_exact;
    refresh();
}

void LogTimeForm::submitFrom(AppInput* field)
{
    if (field == _duration) {
        _showProblem = true;
        if (const auto minutes = parseTrackedDuration(_duration->text()))
            write(_duration, formatTrackedDuration(*minutes));
        refresh();
    }
    spawn(commit(), "time.logForm.commit");
}

void LogTimeForm::refresh()
{
    _timesRow->setVisible(_exact);
    _duration->setVisible(!_exact || !_segments);
    _day->setValue(qBound(0, _dayOffset, kDayChoices - 1));
    if (_toggle)
        _toggle->setLabel(_exact ? QStringLiteral("Use a duration") : QStringLiteral("Change times"));

    const auto span = resolved();
    const bool shown = problemFor(span).has_value() && (_exact || _showProblem);
    _line->setText(lineText());
    _line->setColorSource(shown ? std::function<QColor()>([] { return currentTokens().color(ColorRole::Error); })
                                : std::function<QColor()>([] { return currentTokens().color(ColorRole::TextSecondary); }));
    const bool ready = span && !problemFor(span) && !_saving;
    QPointer<LogTimeForm> self(this);
    _actions->setOnPrimary(ready ? std::function<void()>([self] {
        if (self)
            spawn(self->commit(), "time.logForm.commit");
    })
                                 : std::function<void()>());
    _actions->setBusy(_saving);
}

QString LogTimeForm::attemptInputs(const QString& note) const
{
    const QStringList parts{_exact ? QStringLiteral("1") : QStringLiteral("0"), _duration->text().trimmed(),
                            QString::number(_dayOffset), _start->text().trimmed(), _end->text().trimmed(), note};
    return parts.join(QChar(0));
}

TimeSpan LogTimeForm::logAttemptFor(const QString& inputs, const TimeSpan& span)
{
    if (_attemptKey && _attemptInputs == inputs && _attemptSpan)
        return *_attemptSpan;
    _attemptKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _attemptInputs = inputs;
    _attemptSpan = span;
    return span;
}

QCoro::Task<void> LogTimeForm::commit()
{
    if (_saving)
        co_return;
    const auto span = resolved();
    if (!span || problemFor(span)) {
        _showProblem = true;
        refresh();
        co_return;
    }
    QPointer<LogTimeForm> self(this);
    _saving = true;
    refresh();
    const QString note = _note->text().trimmed();
    std::exception_ptr failure;
    try {
        if (_segments) {
            co_await saveRunEdges(*span, note);
        } else if (!_editing) {
            const TimeSpan sent = logAttemptFor(attemptInputs(note), *span);
            const QString key = *_attemptKey;
            std::optional<QString> written = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
            (void)co_await _store.log(sent.start, sent.end, _in.taskId, _in.teamId, std::move(written), key);
        } else {
            co_await saveEdit(*span, note);
        }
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
    if (_in.onDone)
        _in.onDone();
}

QCoro::Task<void> LogTimeForm::saveEdit(TimeSpan span, QString note)
{
    const TimeEntry entry = *_editing;
    const bool split = entry.allocations.size() > 1;
    TimeEntryEdit change;
    if (!unchangedSpan(span)) {
        change.startedAt = span.start;
        change.endedAt = span.end;
    }
    if (!split && !note.isEmpty())
        change.note = note;
    change.clearNote = !split && note.isEmpty() && entry.note.has_value() && !entry.note->isEmpty();
    if (split)
        change.taskNotes = std::map<QString, std::optional<QString>>{
            {_in.taskId, note.isEmpty() ? std::nullopt : std::optional<QString>(note)}};
    (void)co_await _store.edit(entry, std::move(change));
}

QCoro::Task<void> LogTimeForm::saveRunEdges(TimeSpan span, QString note)
{
    // Only the outer edges and the note move; the pauses keep their places. The segments are the
    // ones the form opened with, so a retry after a half-done save sends both edits again.
    const TimeEntry first = _segments->front();
    const TimeEntry last = _segments->back();
    // Taken before the first edit: the form may close while it is out, and the save still ends.
    const QPointer<TimeTrackingNotifier> store(&_store);
    const QString initialNote = _initialNote;
    const QString taskId = _in.taskId;
    if (span.start != first.startedAt) {
        TimeEntryEdit moved;
        moved.startedAt = span.start;
        (void)co_await store->edit(first, std::move(moved));
        if (!store || store->isDisposed())
            co_return;
    }
    const bool endChanged = !last.endedAt || span.end != *last.endedAt;
    const bool noteChanged = note != initialNote;
    if (!endChanged && !noteChanged)
        co_return;
    const bool split = last.allocations.size() > 1;
    TimeEntryEdit change;
    if (endChanged)
        change.endedAt = span.end;
    if (noteChanged && !split && !note.isEmpty())
        change.note = note;
    change.clearNote = noteChanged && !split && note.isEmpty() && last.note.has_value() && !last.note->isEmpty();
    if (noteChanged && split)
        change.taskNotes = std::map<QString, std::optional<QString>>{
            {taskId, note.isEmpty() ? std::nullopt : std::optional<QString>(note)}};
    (void)co_await store->edit(last, std::move(change));
}

void LogTimeForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    AppInput* first = _exact ? _start : _duration;
    if (QWidget* editor = first->editor())
        editor->setFocus(Qt::OtherFocusReason);
}

bool LogTimeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Keep the focused field clear of the floating composer.
        auto* field = qobject_cast<QWidget*>(watched);
        for (QWidget* up = parentWidget(); field && up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                const int margin = floatingComposerClearance(window() ? window()->width() : 1024) + 64;
                scroll->ensureWidgetVisible(field, 0, margin);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
