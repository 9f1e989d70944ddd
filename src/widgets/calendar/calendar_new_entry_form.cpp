#include "widgets/calendar/calendar_new_entry_form.h"

#include "core/meetings/schedule_meeting_logic.h"
#include "core/theme/theme_controller.h"
#include "models/user/people_search_rules.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/meeting_capture/meeting_app_tile.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/app_search_field.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* newEntryText(const QString& text, double size, int weight, bool muted, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [size, weight] { return calendarFont(size, weight); },
        [muted] { return currentTokens().color(muted ? ColorRole::TextSecondary : ColorRole::TextPrimary); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

AppButton* newEntryChip(const QString& label, QWidget* parent)
{
    auto* chip = new AppButton(label, parent);
    chip->setVariant(AppButtonVariant::secondary);
    chip->setSize(AppButtonSize::xs);
    chip->setTrailingIcon(glyphs::kX);
    chip->setTooltip(QStringLiteral("Remove ") + label);
    return chip;
}

AppButton* newEntrySuggestion(const QString& label, QWidget* parent)
{
    auto* row = new AppButton(label, parent);
    row->setVariant(AppButtonVariant::ghost);
    row->setSize(AppButtonSize::sm);
    row->setFullWidth(true);
    return row;
}

void newEntryClear(QWidget* box)
{
    for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->setProperty("calendarGone", true);
        child->hide();
        child->deleteLater();
    }
}

} // namespace

// "Just you", "Time for a task" or the app tile and "Meeting", on an ink-8 pill.
class CalendarFormSummary : public QWidget
{
public:
    explicit CalendarFormSummary(QWidget* parent) : QWidget(parent) { setFixedHeight(26); }

    void show(const QString& text, bool tile, char32_t icon)
    {
        _text = text;
        _tile = tile;
        _icon = icon;
        setFixedWidth(int(QFontMetricsF(calendarFont(12, QFont::Normal)).horizontalAdvance(text)) + 44);
        update();
    }
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink08));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QRectF mark(8, (height() - 16) / 2.0, 16, 16);
        if (_tile)
            paintMeetingAppTile(painter, mark, QStringLiteral("Tolvik"), MeetingAppTileSize::inline_);
        else
            paintAppGlyph(painter, mark, _icon, 12, tokens.color(ColorRole::TextSecondary));
        paintCalendarLine(painter, QRectF(30, 0, width() - 36, height()), _text, calendarFont(12, QFont::Normal),
                          tokens.color(ColorRole::TextPrimary));
    }

private:
    QString _text;
    bool _tile = false;
    char32_t _icon = 0;
};

CalendarPeopleField::CalendarPeopleField(QWidget* parent)
    : QWidget(parent), _chipRow(new QWidget(this)), _search(new AppSearchField(AppSearchFieldVariant::standard, this)),
      _suggestionBox(new QWidget(this)), _invite(newEntrySuggestion(QString(), this)),
      _empty(newEntryText(QString(), 12, QFont::Normal, true, this))
{
    setObjectName(QStringLiteral("calendarPeopleField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* chips = new QHBoxLayout(_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    chips->addStretch(1);
    auto* suggestions = new QVBoxLayout(_suggestionBox);
    suggestions->setContentsMargins(0, 0, 0, 0);
    suggestions->setSpacing(0);
    column->addWidget(_chipRow);
    column->addWidget(_search);
    column->addWidget(_suggestionBox);
    column->addWidget(_invite);
    column->addWidget(_empty);
    _empty->setWordWrap(true);
    setHint(QStringLiteral("Add people"));
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) {
        rebuild();
        Q_EMIT queryChanged(text.trimmed());
    });
    connect(_invite, &AppButton::tapped, this, [this] {
        const std::optional<QString> address = invitationCandidate();
        if (!address)
            return;
        _search->clear();
        QStringList next = _emails;
        next.append(*address);
        Q_EMIT emailsChanged(next);
    });
    rebuild();
}

void CalendarPeopleField::setPeople(const QList<CalendarMeetWithPerson>& people)
{
    if (people == _people)
        return;
    _people = people;
    rebuild();
}

void CalendarPeopleField::setEmails(const QStringList& emails)
{
    if (emails == _emails)
        return;
    _emails = emails;
    rebuild();
}

void CalendarPeopleField::setEmailsOffered(bool offered)
{
    _emailsOffered = offered;
    rebuild();
}

void CalendarPeopleField::setHint(const QString& hint)
{
    _search->setHintText(hint);
    _search->setSemanticLabel(hint);
}

void CalendarPeopleField::setResults(const QList<User>& results)
{
    _results = results;
    rebuild();
}

void CalendarPeopleField::setViewerId(const std::optional<QString>& viewerId)
{
    _viewerId = viewerId;
    rebuild();
}

QString CalendarPeopleField::query() const
{
    return _search->text().trimmed();
}

QList<User> CalendarPeopleField::suggestions() const
{
    if (query().isEmpty())
        return {};
    QSet<QString> exclude;
    if (_viewerId)
        exclude.insert(*_viewerId);
    for (const CalendarMeetWithPerson& person : _people)
        exclude.insert(person.id);
    return visibleRoster(_results, exclude).mid(0, 6);
}

std::optional<QString> CalendarPeopleField::invitationCandidate() const
{
    const QString text = query();
    if (!_emailsOffered || !isInviteEmail(text) || _emails.contains(text))
        return std::nullopt;
    return text;
}

QString CalendarPeopleField::emptyLine() const
{
    if (query().isEmpty() || !suggestions().isEmpty() || invitationCandidate())
        return {};
    return _emailsOffered ? QStringLiteral("No one by that name. Type an email to invite them.")
                          : QStringLiteral("No one by that name.");
}

QList<AppButton*> CalendarPeopleField::suggestionRows() const
{
    QList<AppButton*> out;
    for (AppButton* row : _suggestionBox->findChildren<AppButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->property("calendarGone").toBool() && row->property("suggestion").isValid())
            out.append(row);
    return out;
}

QList<AppButton*> CalendarPeopleField::chips() const
{
    QList<AppButton*> out;
    for (AppButton* chip : _chipRow->findChildren<AppButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (!chip->property("calendarGone").toBool() && chip->property("chip").isValid())
            out.append(chip);
    return out;
}

void CalendarPeopleField::pick(const User& user)
{
    _search->clear();
    QList<CalendarMeetWithPerson> next = _people;
    next.append({user.id, user.displayName});
    Q_EMIT peopleChanged(next);
}

void CalendarPeopleField::rebuild()
{
    newEntryClear(_chipRow);
    auto* chips = static_cast<QHBoxLayout*>(_chipRow->layout());
    int at = 0;
    for (const CalendarMeetWithPerson& person : _people) {
        AppButton* chip = newEntryChip(person.name, _chipRow);
        chip->setProperty("chip", person.id);
        const QString id = person.id;
        connect(chip, &AppButton::tapped, this, [this, id] {
            QList<CalendarMeetWithPerson> next;
            for (const CalendarMeetWithPerson& p : _people)
                if (p.id != id)
                    next.append(p);
            Q_EMIT peopleChanged(next);
        });
        chips->insertWidget(at++, chip);
    }
    for (const QString& email : _emails) {
        AppButton* chip = newEntryChip(email, _chipRow);
        chip->setProperty("chip", email);
        connect(chip, &AppButton::tapped, this, [this, email] {
            if (!_emailsOffered)
                return;
            QStringList next = _emails;
            next.removeAll(email);
            Q_EMIT emailsChanged(next);
        });
        chips->insertWidget(at++, chip);
    }
    _chipRow->setVisible(at > 0);

    newEntryClear(_suggestionBox);
    for (const User& user : suggestions()) {
        AppButton* row = newEntrySuggestion(user.displayName, _suggestionBox);
        row->setProperty("suggestion", user.id);
        connect(row, &AppButton::tapped, this, [this, user] { pick(user); });
        _suggestionBox->layout()->addWidget(row);
    }
    const std::optional<QString> candidate = invitationCandidate();
    _invite->setVisible(candidate.has_value());
    if (candidate)
        _invite->setLabel(QStringLiteral("Invite ") + *candidate);
    const QString line = emptyLine();
    _empty->setText(line);
    _empty->setVisible(!line.isEmpty());
}

CalendarNewEntryForm::CalendarNewEntryForm(QWidget* parent)
    : QWidget(parent), _column(new QVBoxLayout(this)), _title(new AppInput(AppInputVariant::standard, 1, this)),
      _summary(new CalendarFormSummary(this)), _when(new AppButton(QString(), this)), _length(new DurationPills(this)),
      _people(new CalendarPeopleField(this)), _taskSearch(new AppSearchField(AppSearchFieldVariant::standard, this)),
      _taskChip(newEntryChip(QString(), this)), _taskBox(new QWidget(this)), _busy(new AppSwitch(this)),
      _actions(new QWidget(this)), _save(new AppButton(QString(), _actions)),
      _cancel(new AppButton(QStringLiteral("Cancel"), _actions))
{
    setObjectName(QStringLiteral("calendarNewEntryForm"));
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(6);
    _column->addWidget(_title);
    connect(_title, &AppInput::textChanged, this, [this](const QString& text) {
        if (text != _draft.title)
            Q_EMIT changed(_draft.copyWith({.title = text}));
    });

    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(6);
    kinds->setAccessibleName(QStringLiteral("Kind"));
    for (const NewEntryKind kind : newEntryKinds()) {
        auto* pill = new AppButton(newEntryKindLabel(kind), kinds);
        pill->setIcon(newEntryKindIcon(kind));
        pill->setSize(AppButtonSize::sm);
        connect(pill, &AppButton::tapped, this, [this, kind] {
            EntryDraft::Change change{.kind = kind};
            if (kind == NewEntryKind::focus)
                change.busy = true;
            Q_EMIT changed(_draft.copyWith(change));
        });
        kindRow->addWidget(pill);
        _kinds.append(pill);
    }
    kindRow->addStretch(1);
    _column->addWidget(kinds);
    _column->addWidget(_summary);

    _when->setVariant(AppButtonVariant::outline);
    _when->setSize(AppButtonSize::sm);
    connect(_when, &AppButton::tapped, this, &CalendarNewEntryForm::openStartPicker);
    addField(QStringLiteral("When"), _when);
    connect(_length, &DurationPills::chosen, this, [this](int minutes) {
        Q_EMIT changed(_draft.copyWith({.end = _draft.start.plusMicros(qint64(minutes) * 60 * 1'000'000)}));
    });
    addField(QStringLiteral("Length"), _length);

    _people->setHint(QStringLiteral("Add people"));
    connect(_people, &CalendarPeopleField::peopleChanged, this,
            [this](const QList<CalendarMeetWithPerson>& people) { Q_EMIT changed(_draft.copyWith({.people = people})); });
    connect(_people, &CalendarPeopleField::emailsChanged, this,
            [this](const QStringList& emails) { Q_EMIT changed(_draft.copyWith({.emails = emails})); });
    connect(_people, &CalendarPeopleField::queryChanged, this, &CalendarNewEntryForm::peopleQueryChanged);
    addField(QStringLiteral("People"), _people);

    auto* where = new QWidget(this);
    auto* whereRow = new QHBoxLayout(where);
    whereRow->setContentsMargins(0, 0, 0, 0);
    whereRow->setSpacing(6);
    whereRow->addWidget(new MeetingAppTile(QStringLiteral("Tolvik"), MeetingAppTileSize::inline_, where));
    whereRow->addWidget(newEntryText(QStringLiteral("Tolvik meeting"), 12, QFont::Normal, false, where));
    whereRow->addStretch(1);
    addField(QStringLiteral("Where"), where);

    auto* taskColumn = new QWidget(this);
    auto* taskLayout = new QVBoxLayout(taskColumn);
    taskLayout->setContentsMargins(0, 0, 0, 0);
    taskLayout->setSpacing(2);
    taskLayout->addWidget(_taskChip);
    taskLayout->addWidget(_taskSearch);
    taskLayout->addWidget(_taskBox);
    auto* taskRows = new QVBoxLayout(_taskBox);
    taskRows->setContentsMargins(0, 0, 0, 0);
    taskRows->setSpacing(0);
    _taskSearch->setHintText(QStringLiteral("Pick a task"));
    _taskSearch->setSemanticLabel(QStringLiteral("Pick a task"));
    connect(_taskSearch, &AppSearchField::changed, this, &CalendarNewEntryForm::rebuildTaskSuggestions);
    connect(_taskChip, &AppButton::tapped, this, [this] { Q_EMIT changed(_draft.copyWith({.clearTask = true})); });
    addField(QStringLiteral("For task"), taskColumn);

    auto* busy = new QWidget(this);
    auto* busyRow = new QHBoxLayout(busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->addWidget(newEntryText(QStringLiteral("Busy \u00b7 on Google"), 12, QFont::Normal, false, busy));
    busyRow->addStretch(1);
    busyRow->addWidget(_busy);
    _busy->setSwitchSize(AppSwitchSize::md);
    _busy->setSemanticLabel(QStringLiteral("Busy and on Google"));
    connect(_busy, &AppSwitch::toggled, this, [this](bool value) { Q_EMIT changed(_draft.copyWith({.busy = value})); });
    addField(QStringLiteral("Busy"), busy);

    auto* actionRow = new QHBoxLayout(_actions);
    actionRow->setContentsMargins(0, 8, 0, 0);
    actionRow->setSpacing(8);
    _save->setVariant(AppButtonVariant::primary);
    _save->setSize(AppButtonSize::sm);
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setSize(AppButtonSize::sm);
    actionRow->addWidget(_save);
    actionRow->addWidget(_cancel);
    actionRow->addStretch(1);
    connect(_save, &AppButton::tapped, this, &CalendarNewEntryForm::saveRequested);
    connect(_cancel, &AppButton::tapped, this, &CalendarNewEntryForm::cancelRequested);
    _column->addWidget(_actions);
    _column->addStretch(1);
    apply();
    _title->setFocus();
}

QWidget* CalendarNewEntryForm::addField(const QString& label, QWidget* control)
{
    auto* field = new QWidget(this);
    field->setObjectName(QStringLiteral("calendarField_") + label);
    field->setMinimumHeight(44);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    auto* name = newEntryText(label, 12, QFont::Normal, true, field);
    name->setFixedWidth(80);
    row->addWidget(name, 0, Qt::AlignTop | Qt::AlignLeft);
    control->setParent(field);
    row->addWidget(control, 1, Qt::AlignLeft | Qt::AlignVCenter);
    _column->addWidget(field);
    _fields.insert(label, field);
    return field;
}

AppButton* CalendarNewEntryForm::kindPill(NewEntryKind kind) const
{
    return _kinds.value(int(kind));
}

QList<AppButton*> CalendarNewEntryForm::taskSuggestions() const
{
    QList<AppButton*> out;
    for (AppButton* row : _taskBox->findChildren<AppButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->property("calendarGone").toBool())
            out.append(row);
    return out;
}

QString CalendarNewEntryForm::summaryText() const
{
    return _summary->isHidden() ? QString() : _summary->text();
}

bool CalendarNewEntryForm::showsField(const QString& label) const
{
    QWidget* field = _fields.value(label);
    return field && !field->isHidden();
}

void CalendarNewEntryForm::setDraft(const EntryDraft& draft)
{
    _draft = draft;
    apply();
}

void CalendarNewEntryForm::setSaving(bool saving)
{
    _saving = saving;
    apply();
}

void CalendarNewEntryForm::setShowActions(bool show)
{
    _showActions = show;
    apply();
}

void CalendarNewEntryForm::setTasks(const QList<CalendarTaskChoice>& tasks)
{
    _tasks = tasks;
    rebuildTaskSuggestions();
}

void CalendarNewEntryForm::pickStart(Instant start)
{
    const qint64 length = _draft.end.microsSince(_draft.start);
    Q_EMIT changed(_draft.copyWith({.start = start, .end = start.plusMicros(length)}));
}

void CalendarNewEntryForm::openStartPicker()
{
    spawn([](QPointer<CalendarNewEntryForm> self, Instant start) -> QCoro::Task<void> {
        const std::optional<QDateTime> picked = co_await showDateTimePicker(self, toLocalDateTime(start));
        if (!self || !picked)
            co_return;
        if (const std::optional<Instant> at = instantFromDateTime(*picked))
            self->pickStart(*at);
    }(QPointer<CalendarNewEntryForm>(this), _draft.start),
          "calendar new entry start picker");
}

void CalendarNewEntryForm::apply()
{
    const NewEntryKind kind = _draft.kind;
    const bool meeting = kind == NewEntryKind::meeting;
    // Replacing the text only when it differs keeps the caret while typing.
    if (_title->text() != _draft.title)
        _title->setText(_draft.title);
    _title->setHintText(kind == NewEntryKind::focus ? QStringLiteral("Focus time") : QStringLiteral("Add a title"));
    for (int i = 0; i < _kinds.size(); ++i)
        _kinds[i]->setVariant(i == int(kind) ? AppButtonVariant::primary : AppButtonVariant::outline);

    _summary->setVisible(meeting);
    if (_draft.withPeople())
        _summary->show(QStringLiteral("Meeting"), true, 0);
    else if (_draft.task)
        _summary->show(QStringLiteral("Time for a task"), false, 57468);
    else
        _summary->show(QStringLiteral("Just you"), false, 57611);

    _when->setLabel(draftStartText(_draft.start));
    _length->setValue(_draft.lengthMinutes());
    _people->setPeople(_draft.people);
    _people->setEmails(_draft.emails);
    _fields.value(QStringLiteral("People"))->setVisible(meeting);
    _fields.value(QStringLiteral("Where"))->setVisible(_draft.withPeople());
    _fields.value(QStringLiteral("For task"))->setVisible(kind != NewEntryKind::task);
    _fields.value(QStringLiteral("Busy"))->setVisible(meeting);
    // A form drawn anew shows its value without the slide.
    if (isVisible())
        _busy->setValue(_draft.busy);
    else
        _busy->setValueAtOnce(_draft.busy);

    _taskChip->setVisible(_draft.task.has_value());
    _taskSearch->setVisible(!_draft.task);
    if (_draft.task) {
        _taskChip->setLabel(_draft.task->title);
        _taskChip->setTooltip(QStringLiteral("Remove ") + _draft.task->title);
    }
    rebuildTaskSuggestions();

    _actions->setVisible(_showActions);
    _save->setLabel(saveLabel(_draft));
    _save->setLoading(_saving);
    _save->setInteractionEnabled(!_saving);
    _cancel->setInteractionEnabled(!_saving);
}

void CalendarNewEntryForm::rebuildTaskSuggestions()
{
    newEntryClear(_taskBox);
    const QString query = _taskSearch->text().trimmed().toLower();
    if (_draft.task || query.isEmpty())
        return;
    int shown = 0;
    for (const CalendarTaskChoice& task : _tasks) {
        if (task.done || !task.title.toLower().contains(query))
            continue;
        AppButton* row = newEntrySuggestion(task.title, _taskBox);
        connect(row, &AppButton::tapped, this, [this, task] {
            _taskSearch->clear();
            const QString title = _draft.title.isEmpty() ? task.title : _draft.title;
            Q_EMIT changed(_draft.copyWith({.title = title, .task = CalendarTaskRef{task.id, task.title}}));
        });
        _taskBox->layout()->addWidget(row);
        if (++shown == 6)
            break;
    }
}

} // namespace tolvik
