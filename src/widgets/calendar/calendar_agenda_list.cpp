#include "widgets/calendar/calendar_agenda_list.h"

#include "core/calendar/calendar_duration.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_labels.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/common/keyed_list.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr double kAgendaTimeColumn = 96;
constexpr int kAgendaSide = 8;

QColor agendaChipColor(const AppTokens& tokens, AgendaChipKind kind)
{
    switch (kind) {
    case AgendaChipKind::live: return tokens.colors.success;
    case AgendaChipKind::notes: return tokens.ink(InkStep::ink60);
    case AgendaChipKind::tracked: return layerHue(tokens.brightness, CalendarLayer::tracked);
    }
    return tokens.ink(InkStep::ink60);
}

QString agendaRowKindName(CalendarAgendaRowData::Kind kind)
{
    switch (kind) {
    case CalendarAgendaRowData::Kind::section: return QStringLiteral("section");
    case CalendarAgendaRowData::Kind::entry: return QStringLiteral("entry");
    case CalendarAgendaRowData::Kind::gap: return QStringLiteral("gap");
    }
    return {};
}

} // namespace

class CalendarAgendaDelegate final : public KeyedListDelegate
{
public:
    explicit CalendarAgendaDelegate(CalendarAgendaList* list) : _list(list) {}

    QString rowKind(const QString& key) const override { return key.section(QLatin1Char(':'), 0, 0); }

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new CalendarAgendaRow(parent);
        QObject::connect(row, &CalendarAgendaRow::activated, _list, [this, row] {
            if (const QString key = _list->list()->keyForRow(row); !key.isEmpty())
                _list->activate(key);
        });
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (const CalendarAgendaRowData* data = _list->rowData(key))
            static_cast<CalendarAgendaRow*>(row)->setData(*data, _list->rowItem(key));
    }

    int measureRow(QWidget* row, const QString&, int) const override
    {
        return static_cast<CalendarAgendaRow*>(row)->rowHeight();
    }

    int estimateHeight(const QString& key, int) const override
    {
        const QString kind = rowKind(key);
        return kind == QLatin1String("section") ? 32 : kind == QLatin1String("gap") ? 44 : 52;
    }

private:
    CalendarAgendaList* _list;
};

CalendarAgendaList::CalendarAgendaList(QWidget* parent)
    : QWidget(parent), _strip(new CalendarWeekStrip(this)), _list(new KeyedList(this))
{
    setObjectName(QStringLiteral("calendarAgendaList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_strip);
    _listBox = new QVBoxLayout();
    _listBox->setContentsMargins(kAgendaSide, 0, kAgendaSide, 0);
    _listBox->addWidget(_list);
    column->addLayout(_listBox, 1);
    _list->setDelegate(std::make_unique<CalendarAgendaDelegate>(this));
    _list->viewport()->installEventFilter(this);
    _list->verticalScrollBar()->installEventFilter(this);
    _list->installEventFilter(this);
    _strip->hide();
    connect(_strip, &CalendarWeekStrip::picked, this, &CalendarAgendaList::dayPicked);
}

CalendarAgendaList::~CalendarAgendaList() = default;

std::optional<CalendarItem> CalendarAgendaList::rowItem(const QString& key) const
{
    const CalendarAgendaRowData* data = rowData(key);
    if (!data || data->entry < 0 || data->entry >= _inputs.entries.size())
        return std::nullopt;
    return _inputs.entries[data->entry];
}

const CalendarAgendaRowData* CalendarAgendaList::rowData(const QString& key) const
{
    const auto it = _rows.constFind(key);
    return it == _rows.constEnd() ? nullptr : &*it;
}

void CalendarAgendaList::setInputs(CalendarAgendaInputs inputs)
{
    const QList<CalendarItem> before = _inputs.entries;
    _inputs = std::move(inputs);
    _strip->setVisible(_inputs.showWeekStrip);
    if (_inputs.showWeekStrip)
        _strip->setDays(_inputs.anchor, _inputs.now);
    _listBox->setContentsMargins(kAgendaSide, 0, kAgendaSide, _inputs.bottomPadding);

    QStringList keys;
    QHash<QString, CalendarAgendaRowData> rows;
    rows.reserve(_rows.size() + 16);
    keys.reserve(_keys.size() + 16);
    for (const AgendaDay& day : agendaDays(_inputs.days, _inputs.entries, _inputs.now, _inputs.workingHours)) {
        const QString dayPart = dayKey(day.day);
        CalendarAgendaRowData section;
        section.kind = CalendarAgendaRowData::Kind::section;
        section.day = day.day;
        section.today = day.today;
        const QString sectionKey = QStringLiteral("section:") + dayPart;
        keys.append(sectionKey);
        rows.insert(sectionKey, section);
        for (const AgendaRow& row : day.rows) {
            CalendarAgendaRowData data;
            data.day = day.day;
            data.now = _inputs.now;
            if (row.entry >= 0) {
                data.kind = CalendarAgendaRowData::Kind::entry;
                data.entry = row.entry;
                data.showTracked = _inputs.showTracked;
                const QString itemKey = calendarItemKey(_inputs.entries[row.entry]);
                data.selected = _inputs.selectedKey && *_inputs.selectedKey == itemKey;
                const QString key = QStringLiteral("entry:") + dayPart + QLatin1Char(':') + itemKey;
                keys.append(key);
                rows.insert(key, data);
            } else {
                data.kind = CalendarAgendaRowData::Kind::gap;
                data.gap = row.gap;
                const QString key = QStringLiteral("gap:") + QString::number(row.gap->start.micros());
                keys.append(key);
                rows.insert(key, data);
            }
        }
    }
    _changed.clear();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const auto old = _rows.constFind(it.key());
        if (old == _rows.constEnd())
            continue;
        // The same place in the list may hold another value of the entry.
        CalendarAgendaRowData moved = *old;
        moved.entry = it->entry;
        const bool sameList = before.constData() == _inputs.entries.constData();
        const bool sameItem = it->entry < 0 || (sameList && old->entry == it->entry)
            || (old->entry >= 0 && old->entry < before.size() && before[old->entry] == _inputs.entries[it->entry]);
        if (!(moved == *it) || !sameItem)
            _changed.append(it.key());
    }
    _rows = std::move(rows);
    if (keys != _keys) {
        _keys = keys;
        _list->setKeys(_keys);
    }
    if (!_changed.isEmpty())
        _list->keysChanged(_changed);
    // A new anchor (the agenda opened, a day picked) starts at its day's section, or the first one
    // after it, and stays there while days load above it, until the user scrolls.
    if (_scrolledTo != _inputs.anchor) {
        _scrolledTo = _inputs.anchor;
        _pinned = true;
    }
    if (_pinned)
        scrollToAnchor();
}

void CalendarAgendaList::scrollToAnchor()
{
    const QString anchorDay = dayKey(_inputs.anchor);
    for (const QString& key : std::as_const(_keys)) {
        const CalendarAgendaRowData& row = _rows[key];
        // Day keys are "yyyy-MM-dd": their order is the days'.
        if (row.kind == CalendarAgendaRowData::Kind::section && dayKey(row.day) >= anchorDay) {
            _list->scrollToKey(key, KeyedList::ScrollAlignment::Top);
            return;
        }
    }
}

bool CalendarAgendaList::eventFilter(QObject* watched, QEvent* event)
{
    // The user's own scrolling ends the pin to the anchor.
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        _pinned = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CalendarAgendaList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_pinned)
        scrollToAnchor();
}

void CalendarAgendaList::activate(const QString& key)
{
    const CalendarAgendaRowData* data = rowData(key);
    if (!data)
        return;
    if (data->kind == CalendarAgendaRowData::Kind::entry) {
        if (const std::optional<CalendarItem> item = rowItem(key))
            Q_EMIT entrySelected(*item);
    }
    else if (data->kind == CalendarAgendaRowData::Kind::gap && data->gap)
        Q_EMIT newEntryRequested(data->gap->start, data->gap->end);
}

CalendarAgendaRow::CalendarAgendaRow(QWidget* parent) : QWidget(parent) {}

void CalendarAgendaRow::setData(const CalendarAgendaRowData& data, std::optional<CalendarItem> item)
{
    _data = data;
    _item = std::move(item);
    setCursor(data.kind == CalendarAgendaRowData::Kind::section ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setObjectName(QStringLiteral("calendarAgenda_") + agendaRowKindName(data.kind));
    const QStringList shown = texts();
    setAccessibleName(data.kind == CalendarAgendaRowData::Kind::entry && _item ? entryLabel(*_item)
                                                                              : shown.join(QLatin1Char(' ')));
    update();
}

int CalendarAgendaRow::rowHeight() const
{
    switch (_data.kind) {
    case CalendarAgendaRowData::Kind::section: return 32;
    case CalendarAgendaRowData::Kind::gap: return 44;
    case CalendarAgendaRowData::Kind::entry: return 52;
    }
    return 44;
}

double CalendarAgendaRow::paintedOpacity() const
{
    if (_item)
        if (const auto* meeting = std::get_if<CalendarMeetingItem>(&*_item); meeting && meeting->declined)
            return 0.55;
    return 1;
}

QStringList CalendarAgendaRow::texts() const
{
    switch (_data.kind) {
    case CalendarAgendaRowData::Kind::section: return {agendaDayHeading(_data.day, _data.today)};
    case CalendarAgendaRowData::Kind::gap:
        if (!_data.gap)
            return {};
        return {shortTime(_data.gap->start) + QStringLiteral(" \u2013 ") + shortTime(_data.gap->end),
                QStringLiteral("Free until ") + shortTime(_data.gap->end), QStringLiteral("Plan time")};
    case CalendarAgendaRowData::Kind::entry: {
        if (!_item)
            return {};
        QStringList out{agendaTimeText(*_item, _data.now), entryTitle(*_item), entrySubtitle(*_item)};
        for (const AgendaChip& chip : agendaChips(*_item, _data.showTracked))
            out.append(chip.label);
        return out;
    }
    }
    return {};
}

void CalendarAgendaRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QFont caption = calendarFont(12, QFont::Normal);
    if (_data.kind == CalendarAgendaRowData::Kind::section) {
        QFont heading = calendarFont(12, QFont::DemiBold);
        heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        paintCalendarLine(painter, box.adjusted(4, 8, -4, 0), agendaDayHeading(_data.day, _data.today), heading,
                          _data.today ? tokens.colors.mePrimary : tokens.ink(InkStep::ink50));
        return;
    }
    if (_data.kind == CalendarAgendaRowData::Kind::gap) {
        const QStringList parts = texts();
        if (parts.size() < 3)
            return;
        const QColor muted = tokens.color(ColorRole::TextSecondary);
        const double planWidth = QFontMetricsF(caption).horizontalAdvance(parts[2]) + 8;
        paintCalendarLine(painter, QRectF(4, 0, kAgendaTimeColumn - 4, box.height()), parts[0], caption, muted);
        paintCalendarLine(painter, QRectF(kAgendaTimeColumn, 0, box.width() - kAgendaTimeColumn - planWidth, box.height()),
                          parts[1], caption, muted);
        paintCalendarLine(painter, QRectF(box.width() - planWidth, 0, planWidth - 4, box.height()), parts[2], caption,
                          tokens.colors.mePrimary, Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    if (!_item)
        return;
    const CalendarItem& item = *_item;
    painter.setOpacity(paintedOpacity());
    if (_data.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink08));
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    }
    painter.fillRect(QRectF(0, 4, 2, box.height() - 8), entryHue(tokens.brightness, item));
    paintCalendarLine(painter, QRectF(8, 0, kAgendaTimeColumn - 8, box.height()), agendaTimeText(item, _data.now), caption,
                      tokens.color(ColorRole::TextSecondary));
    paintEntryGlyph(painter, QRectF(kAgendaTimeColumn, (box.height() - 22) / 2, 22, 22), item, MeetingAppTileSize::heading);

    // Chips from the right edge.
    double right = box.width() - 4;
    const QFont chipFont = calendarFont(12, QFont::Medium);
    const QList<AgendaChip> chips = agendaChips(item, _data.showTracked);
    for (auto it = chips.crbegin(); it != chips.crend(); ++it) {
        const double w = QFontMetricsF(chipFont).horizontalAdvance(it->label) + 16;
        const QRectF pill(right - w, (box.height() - 20) / 2, w, 20);
        const QColor color = agendaChipColor(tokens, it->kind);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.15));
        painter.drawRoundedRect(pill, 10, 10);
        paintCalendarLine(painter, pill, it->label, chipFont, color, Qt::AlignCenter);
        right -= w + 6;
    }
    const double textLeft = kAgendaTimeColumn + 22 + 12;
    const double textWidth = std::max(0.0, right - textLeft);
    paintCalendarLine(painter, QRectF(textLeft, 6, textWidth, 22), entryTitle(item), calendarFont(14, QFont::Medium),
                      tokens.color(ColorRole::TextPrimary));
    paintCalendarLine(painter, QRectF(textLeft, 27, textWidth, 18), entrySubtitle(item), caption,
                      tokens.color(ColorRole::TextSecondary));
}

void CalendarAgendaRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && _data.kind != CalendarAgendaRowData::Kind::section)
        Q_EMIT activated();
}

} // namespace tolvik
