#include "widgets/pickers/date_time_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/locale_format.h"
#include "utils/time/clock.h"
#include "widgets/menus/menu_placement.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIcon>
#include <QPixmap>
#include <QTextCharFormat>
#include <QToolButton>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kDateTimePickerChevronLeft = 0xE06E;
constexpr char32_t kDateTimePickerChevronRight = 0xE06F;

QString dateTimePickerRgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QIcon dateTimePickerGlyphIcon(char32_t glyph, const QColor& color)
{
    QPixmap pixmap(QSize(32, 32));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(painter, QRectF(0, 0, 16, 16), glyph, 16, color);
    painter.end();
    return QIcon(pixmap);
}

// The toolkit's month calendar in the kit's colours: a quiet header, plain
// weekends, the chosen day in the primary colour.
void dateTimePickerStyleCalendar(QCalendarWidget* calendar)
{
    const AppTokens tokens = currentTokens();
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: transparent; }"
                       " QCalendarWidget QToolButton { color: %1; background: transparent; border: none;"
                       " font-weight: 600; padding: 2px 6px; }"
                       " QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
                       " QCalendarWidget QAbstractItemView { color: %1; background: %5;"
                       " selection-background-color: %2; selection-color: %3; outline: none; }"
                       " QCalendarWidget QAbstractItemView:disabled { color: %4; }")
            .arg(dateTimePickerRgba(tokens.colors.label), dateTimePickerRgba(tokens.colors.mePrimary),
                 dateTimePickerRgba(tokens.color(ColorRole::OnAccent)), dateTimePickerRgba(tokens.ink(InkStep::ink25)),
                 dateTimePickerRgba(tokens.colors.modalBackground)));
    // Day cells paint the palette's base: the surface of the panel the picker lives in.
    QPalette palette = calendar->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, tokens.colors.modalBackground);
        palette.setColor(group, QPalette::AlternateBase, tokens.colors.modalBackground);
        palette.setColor(group, QPalette::Text, tokens.colors.label);
        palette.setColor(group, QPalette::Highlight, tokens.colors.mePrimary);
        palette.setColor(group, QPalette::HighlightedText, tokens.color(ColorRole::OnAccent));
    }
    calendar->setPalette(palette);
    QTextCharFormat plain;
    plain.setForeground(tokens.colors.label);
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(tokens.ink(InkStep::ink50));
    header.setBackground(Qt::transparent);
    calendar->setHeaderTextFormat(header);
    const QColor arrows = tokens.ink(InkStep::ink60);
    if (auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(dateTimePickerGlyphIcon(kDateTimePickerChevronLeft, arrows));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(dateTimePickerGlyphIcon(kDateTimePickerChevronRight, arrows));
}

QString dateTimePickerTimeLabel(int minutes)
{
    const QDateTime moment(QDate(2000, 1, 3), QTime(minutes / 60, minutes % 60));
    return formatDate(Instant::fromMillis(moment.toMSecsSinceEpoch()), QStringLiteral("jm"));
}

} // namespace

std::optional<int> parseTypedPickerTime(const QString& typed)
{
    QString text = typed.trimmed().toLower();
    text.remove(QLatin1Char('.'));
    std::optional<bool> pm;
    for (const auto& [suffix, isPm] : {std::pair{QStringLiteral("am"), false}, std::pair{QStringLiteral("pm"), true},
                                       std::pair{QStringLiteral("a"), false}, std::pair{QStringLiteral("p"), true}}) {
        if (text.endsWith(suffix)) {
            text.chop(suffix.size());
            pm = isPm;
            break;
        }
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString hours;
    QString minutes;
    if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        hours = text.left(colon);
        minutes = text.mid(colon + 1);
        if (minutes.size() != 2)
            return std::nullopt;
    } else if (text.size() <= 2) {
        hours = text;
        minutes = QStringLiteral("00");
    } else if (text.size() <= 4) {
        hours = text.left(text.size() - 2);
        minutes = text.right(2);
    } else {
        return std::nullopt;
    }
    const auto digits = [](const QString& part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    };
    if (!digits(hours) || !digits(minutes) || hours.size() > 2)
        return std::nullopt;
    int h = hours.toInt();
    const int m = minutes.toInt();
    if (m > 59)
        return std::nullopt;
    if (pm) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (*pm ? 12 : 0);
    } else if (h > 23) {
        return std::nullopt;
    }
    return h * 60 + m / 15 * 15;
}

void styleKitCalendar(QCalendarWidget* calendar)
{
    if (!calendar)
        return;
    dateTimePickerStyleCalendar(calendar);
    QObject::connect(&ThemeController::instance(), &ThemeController::changed, calendar,
                     [calendar] { dateTimePickerStyleCalendar(calendar); });
}

QDateTime pickerSlotOf(const QDateTime& moment)
{
    const int minutes = pickerSlotMinutes(moment);
    QDateTime slot = moment;
    slot.setTime(QTime(minutes / 60, minutes % 60, 0));
    return slot;
}

int pickerSlotMinutes(const QDateTime& moment)
{
    const QTime time = moment.time();
    return time.hour() * 60 + time.minute() / 15 * 15;
}

std::pair<QDate, QDate> dateTimePickerRange(const QDate& today, const QDate& start)
{
    QDate first = today.addYears(-1);
    QDate last = today.addYears(2);
    if (start.isValid()) {
        first = std::min(first, start);
        last = std::max(last, start);
    }
    return {first, last};
}

// One of the two fields above the picker: the date or the time.
class DateTimePickerField : public AppInteraction
{
public:
    explicit DateTimePickerField(const QString& name)
    {
        setObjectName(name);
        setFillWidth(true);
        setTouchTarget(false);
    }

    void setText(const QString& text)
    {
        _text = text;
        setAccessibleName(text);
        update();
    }
    QString text() const { return _text; }
    // Typing into the field: each key hands over the text typed so far.
    void setOnTyped(std::function<void(const QString&)> onTyped, std::function<void(int)> onStep)
    {
        _onTyped = std::move(onTyped);
        _onStep = std::move(onStep);
        setFocusPolicy(Qt::StrongFocus);
    }
    const QString& typed() const { return _typed; }
    void clearTyped() { _typed.clear(); }
    void setSelected(bool selected)
    {
        _selected = selected;
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(AppleTypography::role(400, 12).toFont());
        return QSize(int(std::ceil(metrics.horizontalAdvance(_text) + 24)), int(std::ceil(metrics.height() + 16)));
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens tokens = currentTokens();
        const double radius = AppRadii(tokens).radiusMd();
        const double border = AppleSpacing::borderWidthThin();
        painter.setPen(QPen(_selected ? tokens.colors.mePrimary : tokens.ink(InkStep::ink10), border));
        painter.setBrush(tokens.ink(state.hot() ? InkStep::ink08 : InkStep::ink05));
        painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
        const QFont font = AppleTypography::role(400, 12).toFont();
        painter.setFont(font);
        painter.setPen(tokens.ink(InkStep::ink90));
        const QRectF textBox = box.adjusted(12, 8, -12, -8);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(_text, Qt::ElideRight, textBox.width()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!_onTyped) {
            AppInteraction::keyPressEvent(event);
            return;
        }
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            _typed.clear();
            if (_onStep)
                _onStep(event->key() == Qt::Key_Up ? -1 : 1);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            _typed.chop(1);
            _onTyped(_typed);
            event->accept();
            return;
        }
        const QString text = event->text();
        const bool timeLike = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isDigit() || c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char(' ')
                   || QStringLiteral("apmAPM").contains(c);
        });
        if (timeLike && !(text == QStringLiteral(" ") && _typed.isEmpty())) {
            _typed += text;
            _onTyped(_typed);
            event->accept();
            return;
        }
        _typed.clear();
        AppInteraction::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        _typed.clear();
        AppInteraction::focusOutEvent(event);
    }

private:
    QString _text;
    QString _typed;
    bool _selected = false;
    std::function<void(const QString&)> _onTyped;
    std::function<void(int)> _onStep;
};

// The 96 slots of a day, 40 points each, painted.
class DateTimeSlotList : public QWidget
{
public:
    explicit DateTimeSlotList(std::function<void(int)> onChoose) : _onChoose(std::move(onChoose))
    {
        setObjectName(QStringLiteral("dateTimePicker.slots"));
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(DateTimePickerPanel::kSlotHeight * DateTimePickerPanel::kSlotCount);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        for (int i = 0; i < DateTimePickerPanel::kSlotCount; ++i)
            _labels.append(dateTimePickerTimeLabel(i * 15));
        repaintOnThemeChange(this);
    }

    void setChosen(int index)
    {
        _chosen = index;
        update();
    }
    QString label(int index) const { return _labels.value(index); }

    QSize sizeHint() const override
    {
        return QSize(120, DateTimePickerPanel::kSlotHeight * DateTimePickerPanel::kSlotCount);
    }

protected:
    int slotAt(const QPointF& position) const
    {
        const int index = int(position.y()) / DateTimePickerPanel::kSlotHeight;
        return index >= 0 && index < DateTimePickerPanel::kSlotCount ? index : -1;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens tokens = currentTokens();
        const double radius = AppRadii(tokens).radiusMd();
        const int first = std::max(0, event->rect().top() / DateTimePickerPanel::kSlotHeight);
        const int last = std::min(DateTimePickerPanel::kSlotCount - 1,
                                  event->rect().bottom() / DateTimePickerPanel::kSlotHeight);
        for (int i = first; i <= last; ++i) {
            const QRectF box(0, i * DateTimePickerPanel::kSlotHeight, width(), DateTimePickerPanel::kSlotHeight);
            const bool chosen = i == _chosen;
            QColor text = tokens.ink(InkStep::ink80);
            if (chosen) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens.colors.mePrimary);
                painter.drawRoundedRect(box, radius, radius);
                text = tokens.color(ColorRole::OnAccent);
            } else if (i == _hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens.ink(InkStep::ink05));
                painter.drawRoundedRect(box, radius, radius);
            }
            painter.setFont(AppleTypography::role(chosen ? 600 : 400, 12).toFont());
            painter.setPen(text);
            painter.drawText(box, Qt::AlignCenter, _labels[i]);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int index = slotAt(event->position());
        if (index != _hovered) {
            _hovered = index;
            update();
        }
    }

    void leaveEvent(QEvent*) override
    {
        _hovered = -1;
        update();
    }

    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int index = slotAt(event->position());
        if (index >= 0 && event->button() == Qt::LeftButton && _onChoose)
            _onChoose(index);
    }

private:
    std::function<void(int)> _onChoose;
    QStringList _labels;
    int _chosen = -1;
    int _hovered = -1;
};

DateTimePickerPanel::DateTimePickerPanel(const QDateTime& initial, const QDate& firstDate, const QDate& lastDate,
                                         QString title, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _day(initial.date()), _minutes(pickerSlotMinutes(initial)),
      _firstDate(firstDate), _lastDate(lastDate)
{
    setObjectName(QStringLiteral("dateTimePicker"));
    _initialScroll = std::max(0, std::min(kSlotCount, _minutes / 15 - 2)) * kSlotHeight;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    _dateField = new DateTimePickerField(QStringLiteral("dateTimePicker.dateField"));
    _timeField = new DateTimePickerField(QStringLiteral("dateTimePicker.timeField"));
    connect(_dateField, &AppInteraction::tapped, this, [this] { showCalendar(); });
    connect(_timeField, &AppInteraction::tapped, this, [this] {
        showTimes();
        _timeField->setFocus(Qt::MouseFocusReason);
    });
    // The time can be typed too ("9:30", "14:45", "2:30 pm"); it lands on its 15-minute slot.
    _timeField->setOnTyped(
        [this](const QString& typed) {
            if (const std::optional<int> minutes = parseTypedPickerTime(typed))
                chooseSlot(*minutes / 15);
            else
                refreshFields();
        },
        [this](int step) { chooseSlot(std::clamp(_minutes / 15 + step, 0, kSlotCount - 1)); });
    fields->addWidget(_dateField, 1);
    fields->addWidget(_timeField, 1);
    column->addLayout(fields);

    _box = new QWidget;
    _box->setObjectName(QStringLiteral("dateTimePicker.box"));
    _box->setMaximumHeight(kBodyHeight);
    _box->setMinimumHeight(0);
    _box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(_box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _calendar = new QCalendarWidget;
    _calendar->setObjectName(QStringLiteral("dateTimePicker.calendar"));
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setDateRange(_firstDate, _lastDate);
    _calendar->setSelectedDate(_day);
    styleKitCalendar(_calendar);
    connect(_calendar, &QCalendarWidget::clicked, this, [this](const QDate& day) { chooseDay(day); });
    connect(_calendar, &QCalendarWidget::activated, this, [this](const QDate& day) { chooseDay(day); });
    _slots = new DateTimeSlotList([this](int index) { chooseSlot(index); });
    _timeScroll = new QScrollArea;
    _timeScroll->setObjectName(QStringLiteral("dateTimePicker.timeList"));
    _timeScroll->setFrameShape(QFrame::NoFrame);
    _timeScroll->setWidgetResizable(true);
    _timeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _timeScroll->setWidget(_slots);
    _timeScroll->setAutoFillBackground(false);
    _timeScroll->viewport()->setAutoFillBackground(false);
    _slots->setAutoFillBackground(false);
    row->addWidget(_calendar, 3);
    row->addWidget(_timeScroll, 2);
    _box->setFixedHeight(kBodyHeight);
    column->addWidget(_box, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("dateTimePicker.cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, [this] { cancel(); });
    _done = new AppButton(QStringLiteral("Done"));
    _done->setObjectName(QStringLiteral("dateTimePicker.done"));
    _done->setVariant(AppButtonVariant::primary);
    connect(_done, &AppInteraction::tapped, this, [this] { done(); });
    actions->addWidget(_cancel);
    actions->addWidget(_done);
    column->addLayout(actions);

    _slots->setChosen(_minutes / 15);
    refreshFields();
    applyForm();
}

DateTimePickerPanel::~DateTimePickerPanel() = default;

bool DateTimePickerPanel::wideForm() const
{
    return !menuUsesSheet(static_cast<const QWidget*>(this));
}

QDateTime DateTimePickerPanel::pickedMoment() const
{
    return QDateTime(_day, QTime(_minutes / 60, _minutes % 60, 0));
}

void DateTimePickerPanel::chooseDay(const QDate& day)
{
    if (!day.isValid() || day < _firstDate || day > _lastDate)
        return;
    _day = day;
    if (_calendar->selectedDate() != day)
        _calendar->setSelectedDate(day);
    refreshFields();
}

void DateTimePickerPanel::chooseSlot(int index)
{
    if (index < 0 || index >= kSlotCount)
        return;
    _minutes = index * 15;
    _slots->setChosen(index);
    _timeScroll->ensureVisible(0, index * kSlotHeight + kSlotHeight / 2, 0, kSlotHeight);
    refreshFields();
}

void DateTimePickerPanel::showCalendar()
{
    _showTimes = false;
    applyForm();
}

void DateTimePickerPanel::showTimes()
{
    _showTimes = true;
    applyForm();
}

void DateTimePickerPanel::done()
{
    finish(pickedMoment());
}

void DateTimePickerPanel::cancel()
{
    finish(std::nullopt);
}

void DateTimePickerPanel::setOnFinished(std::function<void(std::optional<QDateTime>)> onFinished)
{
    _onFinished = std::move(onFinished);
}

void DateTimePickerPanel::finish(std::optional<QDateTime> result)
{
    if (_finished)
        return;
    _finished = true;
    if (_onFinished) {
        const auto onFinished = _onFinished;
        onFinished(std::move(result));
    }
}

QString DateTimePickerPanel::dateText() const
{
    return QLocale().toString(_day, QStringLiteral("ddd d MMM yyyy"));
}

QString DateTimePickerPanel::timeText() const
{
    return dateTimePickerTimeLabel(_minutes);
}

void DateTimePickerPanel::refreshFields()
{
    _dateField->setText(dateText());
    // While typing the field shows what was typed; the slot follows once it reads as a time.
    const QString& typed = _timeField->typed();
    _timeField->setText(typed.trimmed().isEmpty() || parseTypedPickerTime(typed) ? timeText() : typed);
}

void DateTimePickerPanel::applyForm()
{
    const bool wide = wideForm();
    _calendar->setVisible(wide || !_showTimes);
    _timeScroll->setVisible(wide || _showTimes);
    _dateField->setSelected(wide || !_showTimes);
    _timeField->setSelected(wide || _showTimes);
}

void DateTimePickerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyForm();
}

void DateTimePickerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyForm();
    if (!_scrolled) {
        _scrolled = true;
        _timeScroll->verticalScrollBar()->setValue(_initialScroll);
    }
}

QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context, QDateTime start)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().now().millis()).date();
    const auto [first, last] = dateTimePickerRange(today, start.date());
    QCoro::Task<std::optional<QDateTime>> ranged = showDateTimePicker(context, start, first, last);
    std::optional<QDateTime> picked = co_await ranged;
    co_return picked;
}

QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context, QDateTime start, QDate first, QDate last)
{
    PanelBuilder builder = [start, first, last](PanelRoute& route) -> QWidget* {
        auto* picker = new DateTimePickerPanel(start, first, last);
        QPointer<PanelRoute> guard(&route);
        picker->setOnFinished([guard](std::optional<QDateTime> picked) {
            if (!guard)
                return;
            if (picked)
                guard->close(*picked);
            else
                guard->dismiss();
        });
        // The panel's own action row carries "Cancel" and "Done".
        QList<QWidget*> actions{picker->cancelButton(), picker->doneButton()};
        return new AdaptivePanel(AdaptivePanel::titleText(picker->title()), picker, actions,
                                 DateTimePickerPanel::kDialogWidth, 0, false, true);
    };
    QCoro::Task<std::optional<QDateTime>> waiting = showAdaptivePanel<QDateTime>(context, std::move(builder));
    std::optional<QDateTime> picked = co_await waiting;
    co_return picked;
}

} // namespace tolvik

#include "moc_date_time_picker.cpp"
