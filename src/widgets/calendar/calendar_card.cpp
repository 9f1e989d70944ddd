#include "widgets/calendar/calendar_card.h"

#include "core/calendar/calendar_duration.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/time/iso_time.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* calendarCardText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

QString calendarCardDayLabel(Instant instant)
{
    return QLocale::c().toString(toLocalDateTime(instant).date(), QStringLiteral("ddd d MMM"));
}

bool calendarCardPickable(const AvailabilitySlot& slot)
{
    return !slot.past && slot.state != SlotState::organizerBusy;
}

} // namespace

CalendarCard::CalendarCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("calendarCard"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    rebuild();
}

void CalendarCard::setInputs(CalendarCardInputs inputs)
{
    if (_built && inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

QList<AppButton*> CalendarCard::slotButtons() const
{
    QList<AppButton*> out;
    if (!_body)
        return out;
    for (AppButton* button : _body->findChildren<AppButton*>()) {
        if (button->property("slotStart").isValid())
            out.append(button);
    }
    return out;
}

void CalendarCard::addSlot(QLayout* layout, const AvailabilitySlot& slot, const QString& label)
{
    auto* button = new AppButton(label, _body);
    button->setSize(AppButtonSize::sm);
    const bool chosen = _inputs.chosenStart == slot.start;
    button->setVariant(chosen ? AppButtonVariant::primary
                       : slot.state == SlotState::open ? AppButtonVariant::outline
                                                       : AppButtonVariant::ghost);
    button->setProperty("slotStart", QVariant::fromValue(slot.start.micros()));
    const bool pickable = _inputs.pickEnabled && calendarCardPickable(slot);
    button->setInteractionEnabled(pickable);
    connect(button, &AppButton::tapped, this, [this, slot] { Q_EMIT picked(slot); });
    layout->addWidget(button);
}

void CalendarCard::rebuild()
{
    _built = true;
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _column->addWidget(_body);

    auto* paging = new QHBoxLayout();
    auto* back = new AppButton(QStringLiteral("Previous week"), _body);
    back->setObjectName(QStringLiteral("calendarCardPrevious"));
    back->setVariant(AppButtonVariant::ghost);
    back->setSize(AppButtonSize::sm);
    // Without a previous week to show the arrow is absent, not greyed.
    back->setVisible(_inputs.canGoBack);
    connect(back, &AppButton::tapped, this, &CalendarCard::previousWeek);
    auto* forward = new AppButton(QStringLiteral("Next week"), _body);
    forward->setObjectName(QStringLiteral("calendarCardNext"));
    forward->setVariant(AppButtonVariant::ghost);
    forward->setSize(AppButtonSize::sm);
    connect(forward, &AppButton::tapped, this, &CalendarCard::nextWeek);
    paging->addWidget(back);
    paging->addStretch(1);
    paging->addWidget(forward);
    layout->addLayout(paging);

    if (_inputs.error) {
        layout->addWidget(calendarCardText(*_inputs.error, AppleTypography::bodySmStyle(), ColorRole::Error, _body));
        auto* again = new AppButton(QStringLiteral("Retry"), _body);
        again->setObjectName(QStringLiteral("calendarCardRetry"));
        again->setVariant(AppButtonVariant::outline);
        connect(again, &AppButton::tapped, this, &CalendarCard::retry);
        layout->addWidget(again, 0, Qt::AlignLeft);
    }
    if (!_inputs.availability) {
        if (_inputs.loading || !_inputs.error)
            layout->addWidget(calendarCardText(QStringLiteral("Checking calendars…"), AppleTypography::bodySmStyle(),
                                               ColorRole::TextSecondary, _body));
        _body->show();
        return;
    }
    const Availability& answer = *_inputs.availability;
    if (_inputs.showBestTimes && !answer.best.isEmpty()) {
        layout->addWidget(calendarCardText(QStringLiteral("Best times"),
                                           AppleTypography::bodySmStyle().withWeight(AppleTypography::semibold()),
                                           ColorRole::TextPrimary, _body));
        auto* best = new QVBoxLayout();
        best->setSpacing(4);
        for (const AvailabilitySlot& slot : answer.best)
            addSlot(best, slot, calendarCardDayLabel(slot.start) + QStringLiteral(" · ") + shortTime(slot.start));
        layout->addLayout(best);
    }
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    int column = 0;
    for (const AvailabilityDay& day : answer.days) {
        if (!day.working || day.slots.isEmpty())
            continue;
        grid->addWidget(calendarCardText(calendarCardDayLabel(day.slots.first().start), AppleTypography::captionStyle(),
                                         ColorRole::TextSecondary, _body),
                        0, column);
        auto* slots = new QVBoxLayout();
        slots->setSpacing(4);
        for (const AvailabilitySlot& slot : day.slots)
            addSlot(slots, slot, shortTime(slot.start));
        slots->addStretch(1);
        grid->addLayout(slots, 1, column);
        ++column;
        if (_inputs.layout == CalendarCardLayout::day && column == 1)
            break; // the phone shows one day at a time
    }
    if (column == 0)
        layout->addWidget(calendarCardText(QStringLiteral("No working hours this week"), AppleTypography::bodySmStyle(),
                                           ColorRole::TextSecondary, _body));
    layout->addLayout(grid);
    _body->show();
}

} // namespace tolvik
