// What the scheduling journeys share: late in a week every working slot of it is past, so a person
// steps on to the next week before picking a time.
#pragma once

#include "../tour_kit.h"

#include "screens/meetings/schedule_panel.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>
#include <QTest>

#include <functional>

inline tolvik::AppInteraction* meetingJourneyFreeSlot(tolvik::SchedulePanel* panel)
{
    if (!panel)
        return nullptr;
    for (tolvik::AppInteraction* slot : panel->calendarCard()->slotPickers())
        if (slot->isVisible() && slot->interactionEnabled())
            return slot;
    return nullptr;
}

// Waits for the panel's week to show; while it has no free slot, clicks "Next week" (twice at most).
inline QCoro::Task<void> meetingJourneyStepToAFreeWeek(std::function<tolvik::SchedulePanel*()> panelOf)
{
    for (int step = 0; step < 2; ++step) {
        auto settled = tourWaitUntil(
            [panelOf] {
                tolvik::SchedulePanel* panel = panelOf();
                if (!panel)
                    return false;
                if (meetingJourneyFreeSlot(panel))
                    return true;
                tolvik::CalendarCard* card = panel->calendarCard();
                const QWidget* loading = card->findChild<QWidget*>(QStringLiteral("calendarCardLoading"));
                return !card->cells().isEmpty() && !(loading && loading->isVisible());
            },
            10000);
        if (!co_await std::move(settled))
            co_return;
        tolvik::SchedulePanel* panel = panelOf();
        if (!panel || meetingJourneyFreeSlot(panel))
            co_return;
        auto* next = panel->calendarCard()->findChild<tolvik::AppInteraction*>(QStringLiteral("calendarCardNext"));
        if (!next || !next->isVisible() || !next->interactionEnabled())
            co_return;
        const QStringList before = panel->calendarCard()->texts();
        tourPrint(QStringLiteral("   no free slot left this week: on to the next"));
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        auto moved = tourWaitUntil(
            [panelOf, before] {
                tolvik::SchedulePanel* shown = panelOf();
                return shown && shown->calendarCard()->texts() != before;
            },
            10000);
        co_await std::move(moved);
    }
}
