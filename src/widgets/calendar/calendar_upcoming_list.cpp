#include "widgets/calendar/calendar_upcoming_list.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_rules.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/common/keyed_list.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kUpcomingCalendarGlyph = 0xE063; // calendar
constexpr char32_t kUpcomingPlanGlyph = 0xE1E0;     // stopwatch, as tracked time
constexpr char32_t kUpcomingMeetingGlyph = 0xE1A5;  // video
constexpr char32_t kUpcomingJoinGlyph = 0xE1A5;
constexpr double kUpcomingTimeColumn = 62;
constexpr int kUpcomingDayHeight = 28;
constexpr int kUpcomingEntryHeight = 44;
constexpr int kUpcomingJoinHeight = 64;

QColor upcomingVariantInk()
{
    QColor color = ThemeController::instance().theme().colorScheme.onSurfaceVariant;
    color.setAlphaF(0.6);
    return color;
}

QFont upcomingCapsFont()
{
    QFont font = calendarFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

const QString kUpcomingEmptyText = QStringLiteral("No upcoming events");
const QString kUpcomingOfflineText =
    QStringLiteral("You're offline. Your calendar loads by itself once this computer is back online.");
const QString kUpcomingFailedText = QStringLiteral("Couldn't load your calendar.");

// The box "No upcoming events" sits in.
class UpcomingEmptyBox : public QWidget
{
public:
    explicit UpcomingEmptyBox(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("calendarUpcomingEmpty"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 16, 12, 16);
        column->setSpacing(6);
        column->addWidget(new GlyphLabel(kUpcomingCalendarGlyph, 28, upcomingVariantInk, this), 0, Qt::AlignHCenter);
        _text = new ThemedLabel(kUpcomingEmptyText, [] { return AppleTypography::bodySmStyle().toFont(); },
                                [] { return currentTokens().colors.secondaryLabel; }, this);
        _text->setAlignment(Qt::AlignHCenter);
        _text->setWordWrap(true);
        column->addWidget(_text);
    }
    void setText(const QString& text) { _text->setText(text); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(QPen(tokens.colors.separator, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
    }

private:
    ThemedLabel* _text = nullptr;
};

} // namespace

class CalendarUpcomingDelegate final : public KeyedListDelegate
{
public:
    explicit CalendarUpcomingDelegate(CalendarUpcomingList* list) : _list(list) {}

    QString rowKind(const QString& key) const override { return key.section(QLatin1Char(':'), 0, 0); }

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new CalendarUpcomingRow(parent);
        QObject::connect(row, &CalendarUpcomingRow::activated, _list, [this, row](bool onJoin) {
            if (const QString key = _list->list()->keyForRow(row); !key.isEmpty())
                _list->activate(key, onJoin);
        });
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (const CalendarUpcomingRowData* data = _list->rowData(key))
            static_cast<CalendarUpcomingRow*>(row)->setData(*data);
    }

    int measureRow(QWidget* row, const QString&, int) const override
    {
        return static_cast<CalendarUpcomingRow*>(row)->rowHeight();
    }

    int estimateHeight(const QString& key, int) const override
    {
        const CalendarUpcomingRowData* data = _list->rowData(key);
        if (!data || data->day)
            return kUpcomingDayHeight;
        return data->joinLink ? kUpcomingJoinHeight : kUpcomingEntryHeight;
    }

private:
    CalendarUpcomingList* _list;
};

CalendarUpcomingList::CalendarUpcomingList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarUpcomingList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 4, 0);
    header->setSpacing(6);
    header->addWidget(new GlyphLabel(kUpcomingCalendarGlyph, 12, upcomingVariantInk, this), 0, Qt::AlignVCenter);
    auto* caps = new ThemedLabel(QStringLiteral("CALENDAR"), upcomingCapsFont, upcomingVariantInk, this);
    caps->setObjectName(QStringLiteral("calendarUpcomingTitle"));
    header->addWidget(caps, 1, Qt::AlignVCenter);
    AnchoredMenuOptions options;
    options.align = MenuAlign::end;
    options.width = 200;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) {
            auto* add = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"));
            add->setObjectName(QStringLiteral("calendarUpcomingAdd"));
            QObject::connect(add, &AppInteraction::tapped, add, [&controller] { controller.toggle(); });
            return add;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            if (_inputs.canPlan) {
                auto* plan = new MenuRow(QStringLiteral("Plan time"));
                plan->setObjectName(QStringLiteral("calendarUpcomingPlan"));
                plan->setLeading(MenuMark::ofGlyph(kUpcomingPlanGlyph));
                connect(plan, &AppInteraction::tapped, this, [this, &controller] {
                    controller.close();
                    Q_EMIT planRequested();
                });
                rows << plan;
            }
            auto* meeting = new MenuRow(QStringLiteral("Schedule Meeting"));
            meeting->setObjectName(QStringLiteral("calendarUpcomingMeeting"));
            meeting->setLeading(MenuMark::ofGlyph(kUpcomingMeetingGlyph));
            connect(meeting, &AppInteraction::tapped, this, [this, &controller] {
                controller.close();
                Q_EMIT meetingRequested();
            });
            rows << meeting;
            return rows;
        },
        options, this);
    header->addWidget(_menu, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _loading = new QWidget(body);
    _loading->setObjectName(QStringLiteral("calendarUpcomingLoading"));
    auto* ring = new QVBoxLayout(_loading);
    ring->addWidget(new AppSpinner(AppSpinnerSize::sm, _loading), 0, Qt::AlignHCenter | Qt::AlignTop);
    ring->addStretch(1);
    _stack->addWidget(_loading);
    auto* emptyHolder = new QWidget(body);
    auto* emptyColumn = new QVBoxLayout(emptyHolder);
    emptyColumn->setContentsMargins(4, 0, 4, 0);
    _empty = new UpcomingEmptyBox(emptyHolder);
    emptyColumn->addWidget(_empty);
    emptyColumn->addStretch(1);
    _stack->addWidget(emptyHolder);
    _list = new KeyedList(body);
    _list->setObjectName(QStringLiteral("calendarUpcomingRows"));
    _list->setDelegate(std::make_unique<CalendarUpcomingDelegate>(this));
    _stack->addWidget(_list);
    column->addWidget(body, 1);
    setInputs({});
}

CalendarUpcomingList::~CalendarUpcomingList() = default;

const CalendarUpcomingRowData* CalendarUpcomingList::rowData(const QString& key) const
{
    const auto it = _rows.constFind(key);
    return it == _rows.constEnd() ? nullptr : &*it;
}

QString CalendarUpcomingList::shownPart() const
{
    if (_stack->currentIndex() == 0)
        return QStringLiteral("loading");
    if (_stack->currentIndex() == 2)
        return QStringLiteral("list");
    if (_inputs.failed)
        return _inputs.offline ? QStringLiteral("offline") : QStringLiteral("failed");
    return QStringLiteral("empty");
}

std::optional<CalendarItem> CalendarUpcomingList::rowItem(const QString& key) const
{
    const CalendarUpcomingRowData* data = rowData(key);
    if (!data || data->day || data->group < 0 || data->group >= _inputs.groups.size())
        return std::nullopt;
    const QList<CalendarItem>& items = _inputs.groups[data->group].items;
    if (data->index < 0 || data->index >= items.size())
        return std::nullopt;
    return items[data->index];
}

void CalendarUpcomingList::setInputs(CalendarUpcomingInputs inputs)
{
    const bool sameNow = inputs.now == _inputs.now;
    const CalendarUpcomingInputs before = _inputs; // shares the lists: no entry is copied
    _inputs = std::move(inputs);
    const auto itemAt = [](const CalendarUpcomingInputs& in, int group, int index) -> const CalendarItem* {
        if (group < 0 || group >= in.groups.size() || index < 0 || index >= in.groups[group].items.size())
            return nullptr;
        return &in.groups[group].items[index];
    };
    QStringList keys;
    QHash<QString, CalendarUpcomingRowData> rows;
    rows.reserve(_rows.size() + 8);
    _changed.clear();
    for (int g = 0; g < _inputs.groups.size(); ++g) {
        const CalendarDayGroup& group = _inputs.groups[g];
        CalendarUpcomingRowData day;
        day.day = true;
        day.label = group.label;
        day.today = group.today;
        day.group = g;
        const QString dayRowKey = QStringLiteral("day:") + group.key;
        if (const auto old = _rows.constFind(dayRowKey); old != _rows.constEnd() && !(*old == day))
            _changed.append(dayRowKey);
        keys.append(dayRowKey);
        rows.insert(dayRowKey, std::move(day));
        for (int i = 0; i < group.items.size(); ++i) {
            const CalendarItem& item = group.items[i];
            const QString entryRowKey = QStringLiteral("entry:") + calendarItemKey(item);
            if (rows.contains(entryRowKey))
                continue;
            keys.append(entryRowKey);
            const auto old = _rows.constFind(entryRowKey);
            const CalendarItem* was = old == _rows.constEnd() ? nullptr : itemAt(before, old->group, old->index);
            // An entry that is as it was, read at the same time, keeps what was worked out for it.
            if (sameNow && was && *was == item) {
                CalendarUpcomingRowData kept = *old;
                kept.group = g;
                kept.index = i;
                rows.insert(entryRowKey, std::move(kept));
                continue;
            }
            CalendarUpcomingRowData entry;
            entry.group = g;
            entry.index = i;
            entry.label = entryTitle(item);
            const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
            entry.ourMeeting = meeting && meeting->source == CalendarSource::tolvik;
            entry.joinLink = meetingJoinLink(item);
            if (const std::optional<CalendarSpan> span = entrySpan(item, _inputs.now)) {
                entry.live = span->start < _inputs.now && _inputs.now < span->end;
                entry.startText = upcomingClockText(span->start);
                entry.endText = upcomingClockText(span->end);
            } else {
                entry.startText = QStringLiteral("All day");
            }
            if (old != _rows.constEnd() && !(*old == entry))
                _changed.append(entryRowKey);
            rows.insert(entryRowKey, std::move(entry));
        }
    }
    _rows = std::move(rows);
    if (keys != _keys) {
        _keys = keys;
        _list->setKeys(_keys);
    }
    if (!_changed.isEmpty())
        _list->keysChanged(_changed);
    // A failed read with nothing to list says so: the calendar is not known to be empty.
    static_cast<UpcomingEmptyBox*>(_empty)->setText(
        !_inputs.failed ? kUpcomingEmptyText : (_inputs.offline ? kUpcomingOfflineText : kUpcomingFailedText));
    if (!_inputs.groups.isEmpty())
        _stack->setCurrentIndex(2);
    else
        _stack->setCurrentIndex(_inputs.loading ? 0 : 1);
}

void CalendarUpcomingList::activate(const QString& key, bool onJoin)
{
    const CalendarUpcomingRowData* data = rowData(key);
    if (!data || data->day)
        return;
    if (onJoin && data->joinLink) {
        Q_EMIT joinRequested(*data->joinLink);
        return;
    }
    if (const std::optional<CalendarItem> item = rowItem(key))
        Q_EMIT entryTapped(*item);
}

CalendarUpcomingRow::CalendarUpcomingRow(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void CalendarUpcomingRow::setData(const CalendarUpcomingRowData& data)
{
    _data = data;
    setObjectName(data.day ? QStringLiteral("calendarUpcomingDay") : QStringLiteral("calendarUpcomingEntry"));
    setCursor(data.day ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Entries are reached by Tab and opened with Enter or Space (Join by the pointer only); days are headings.
    setFocusPolicy(data.day ? Qt::NoFocus : Qt::StrongFocus);
    setAccessibleName(texts().join(QLatin1Char(' ')));
    update();
}

int CalendarUpcomingRow::rowHeight() const
{
    if (_data.day)
        return kUpcomingDayHeight;
    return _data.joinLink ? kUpcomingJoinHeight : kUpcomingEntryHeight;
}

QStringList CalendarUpcomingRow::texts() const
{
    if (_data.day)
        return {_data.label.toUpper()};
    QStringList out{_data.startText};
    if (!_data.endText.isEmpty())
        out << _data.endText;
    out << _data.label;
    if (_data.joinLink)
        out << QStringLiteral("Join");
    return out;
}

QRectF CalendarUpcomingRow::joinChipRect() const
{
    if (_data.day || !_data.joinLink)
        return {};
    const double left = kUpcomingTimeColumn + 12;
    const double width = QFontMetricsF(calendarFont(11, QFont::Medium)).horizontalAdvance(QStringLiteral("Join")) + 30;
    return QRectF(left, 34, width, 20);
}

void CalendarUpcomingRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QColor accent = tokens.colors.mePrimary;
    if (_data.day) {
        double left = 8;
        if (_data.today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(QPointF(left + 3, box.height() / 2 + 2), 3, 3);
            left += 12;
        }
        paintCalendarLine(painter, QRectF(left, 4, box.width() - left - 4, box.height() - 4), _data.label.toUpper(),
                          upcomingCapsFont(), _data.today ? accent : upcomingVariantInk());
        return;
    }
    if (_data.live) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.08));
        painter.drawRoundedRect(box.adjusted(0, 1, 0, -1), tokens.radii.medium, tokens.radii.medium);
        painter.fillRect(QRectF(0, 3, 2, box.height() - 6), accent);
    }
    const QFont timeFont = calendarFont(11, QFont::Medium);
    const QColor ink = tokens.color(ColorRole::TextPrimary);
    const QColor muted = tokens.color(ColorRole::TextSecondary);
    if (!_data.endText.isEmpty()) {
        paintCalendarLine(painter, QRectF(4, 6, kUpcomingTimeColumn - 4, 16), _data.startText, timeFont,
                          _data.live ? accent : ink, Qt::AlignRight | Qt::AlignVCenter);
        paintCalendarLine(painter, QRectF(4, 22, kUpcomingTimeColumn - 4, 16), _data.endText, timeFont,
                          withOpacity(muted, 0.7), Qt::AlignRight | Qt::AlignVCenter);
    } else {
        paintCalendarLine(painter, QRectF(4, 6, kUpcomingTimeColumn - 4, 16), _data.startText, timeFont, muted,
                          Qt::AlignRight | Qt::AlignVCenter);
    }
    double left = kUpcomingTimeColumn + 12;
    if (_data.ourMeeting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(left + 3, 14), 3, 3);
        left += 12;
    }
    paintCalendarLine(painter, QRectF(left, 4, std::max(0.0, box.width() - left - 8), 20), _data.label,
                      calendarFont(13, QFont::Medium), _data.live ? accent : ink);
    if (hasFocus()) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), tokens.radii.medium, tokens.radii.medium);
    }
    if (const QRectF chip = joinChipRect(); !chip.isEmpty()) {
        const QColor success = tokens.colors.success;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(success, 0.12));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        paintAppGlyph(painter, QRectF(chip.left() + 6, chip.top(), 14, chip.height()), kUpcomingJoinGlyph, 12, success);
        paintCalendarLine(painter, QRectF(chip.left() + 22, chip.top(), chip.width() - 24, chip.height()), QStringLiteral("Join"),
                          calendarFont(11, QFont::Medium), success);
    }
}

void CalendarUpcomingRow::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (_data.day || !opens || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT activated(false);
}

void CalendarUpcomingRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CalendarUpcomingRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CalendarUpcomingRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || _data.day || !rect().contains(event->position().toPoint()))
        return;
    Q_EMIT activated(joinChipRect().contains(event->position()));
}

} // namespace tolvik
