// What the meeting journeys share. The scheduling ones: late in a week every working slot of it is
// past, so a person steps on to the next week before picking a time. The recording ones: the
// controls of the record panels and the recording pill, and the capture the stand-in finished.
#pragma once

#include "../tour_kit.h"

#include "screens/meetings/schedule_panel.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/meetings/meeting_recording_pill.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>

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

// The shown control of that name in the main window or in a window over it.
inline QWidget* journeyInPersonControl(QWidget* window, const QString& name)
{
    if (QWidget* found = window ? tourVisibleChild(window, name) : nullptr)
        return found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible())
            if (QWidget* found = tourVisibleChild(top, name))
                return found;
    return nullptr;
}

inline tolvik::MeetingRecordingPill* journeyInPersonPill()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (auto* pill : top->findChildren<tolvik::MeetingRecordingPill*>())
                if (pill->isVisible())
                    return pill;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* pill = qobject_cast<tolvik::MeetingRecordingPill*>(top); pill && pill->isVisible())
            return pill;
    return nullptr;
}

inline void journeyInPersonClick(QWidget* widget, QPoint at = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Waits for the control, captures the page, then clicks the control as it is after the page
// settled (a header may rebuild its actions meanwhile).
[[nodiscard]] inline QCoro::Task<bool> journeyInPersonPress(TourContext& context, QString journey, QPointer<QWidget> window,
                                                     QString name, QString capture, QString why)
{
    auto shown = tourCaptureWhen(
        context, journey, capture, [window, name] { return journeyInPersonControl(window, name) != nullptr; }, why);
    if (!co_await std::move(shown))
        co_return false;
    QWidget* control = journeyInPersonControl(window, name);
    if (!control)
        co_return tourFail(context, journey, capture, why + QStringLiteral(" (it went as the page settled)"));
    journeyInPersonClick(control);
    co_return true;
}

// The stand-in's capture session the app finished, from the finish request it answered.
inline std::optional<QString> journeyInPersonFinished(TourContext& context, const QStringList& before)
{
    static const QRegularExpression finishPath(QStringLiteral("^POST .*/api/v1/meetings/captures/([^/?]+)/finish"));
    std::optional<QString> found;
    for (const QString& line : context.transport->answered())
        if (const QRegularExpressionMatch match = finishPath.match(line); match.hasMatch() && !before.contains(line))
            found = match.captured(1);
    return found;
}
