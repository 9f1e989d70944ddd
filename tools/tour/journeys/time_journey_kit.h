// What the time journeys share: the demo task's "Time" section as it shows and is clicked, and
// the user's entries on that task in the stand-in's store.
#pragma once

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "json_util.h"
#include "screens/tasks/editor/sections/task_time_section.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

inline const QString kJourneyTimeTask = QStringLiteral("demo-task-release");
inline const QString kJourneyTimeNote = QStringLiteral("Reviewed the release notes");

inline tolvik::TaskTimeSection* journeyTimeSection(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskTimeSection* section : window->findChildren<tolvik::TaskTimeSection*>())
        if (section->isVisible() && section->inputs().taskId == kJourneyTimeTask)
            return section;
    return nullptr;
}

// Brings the section into view and answers it; none while the page does not show it.
inline tolvik::TaskTimeSection* journeyTimeShown(QWidget* window)
{
    tolvik::TaskTimeSection* section = journeyTimeSection(window);
    if (!section)
        return nullptr;
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(section))
            scroll->ensureWidgetVisible(section, 0, 24);
    return section;
}

// A click in the middle of a control on show, as the pointer gives it.
inline bool journeyTimeClick(QWidget* control)
{
    if (!control || !control->isVisible() || !control->isEnabled())
        return false;
    for (QScrollArea* scroll : control->window()->findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(control))
            scroll->ensureWidgetVisible(control, 0, 24);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

// Types into a field and presses Enter, as the keyboard does.
inline bool journeyTimeType(tolvik::AppInput* field, const QString& text)
{
    QLineEdit* line = tourEditorIn(field);
    if (!line || !line->isVisible())
        return false;
    line->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    return true;
}

inline QString journeyTimeUserId(TourContext& context)
{
    const std::optional<tolvik::devbackend::UserRecord> user = context.backend->store().userByEmail(context.email);
    return user ? user->id : QString();
}

inline bool journeyTimeOnTask(const tolvik::devbackend::Json& entry)
{
    if (tolvik::devbackend::jsonString(entry, "task_id") == kJourneyTimeTask)
        return true;
    const auto allocations = entry.find("allocations");
    if (allocations == entry.end() || !allocations->is_array())
        return false;
    for (const tolvik::devbackend::Json& allocation : *allocations)
        if (tolvik::devbackend::jsonString(allocation, "task_id") == kJourneyTimeTask)
            return true;
    return false;
}

// The user's stored entries on the demo task.
inline QList<tolvik::devbackend::Json> journeyTimeStored(TourContext& context)
{
    QList<tolvik::devbackend::Json> entries;
    for (const tolvik::devbackend::Json& entry : context.backend->store().timeEntriesOf(journeyTimeUserId(context)))
        if (journeyTimeOnTask(entry))
            entries.append(entry);
    return entries;
}

inline int journeyTimeStoredRunning(TourContext& context)
{
    int running = 0;
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        running += entry.value("running", false) == true ? 1 : 0;
    return running;
}

inline bool journeyTimeStoredPaused(TourContext& context)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        if (entry.value("paused", false) == true && entry.value("running", false) != true)
            return true;
    return false;
}

inline bool journeyTimeStoredNote(TourContext& context)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context)) {
        const auto allocations = entry.find("allocations");
        if (allocations == entry.end() || !allocations->is_array())
            continue;
        for (const tolvik::devbackend::Json& allocation : *allocations)
            if (tolvik::devbackend::jsonString(allocation, "note") == kJourneyTimeNote)
                return true;
    }
    return false;
}

inline std::optional<QString> journeyTimeStoredMinutes(TourContext& context, qint64 minutes)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        if (entry.value("running", false) != true && entry.value("minutes", qint64(-1)) == minutes)
            return tolvik::devbackend::jsonString(entry, "id");
    return std::nullopt;
}

// The timer has worked for minutes when it stops: its pieces are moved back in the stand-in's
// store (the first, paused one ten minutes, the running one five), as if the person had worked
// on before clicking Stop. A stop under a minute logs nothing by design.
inline void journeyTimeAgeRun(TourContext& context)
{
    const QString userId = journeyTimeUserId(context);
    for (tolvik::devbackend::Json entry : journeyTimeStored(context)) {
        const bool running = entry.value("running", false) == true;
        const qint64 shift = (running ? 5 : 10) * 60'000'000LL;
        for (const char* field : {"started_at", "ended_at"}) {
            const std::optional<qint64> at = tolvik::devbackend::microsFromIso(tolvik::devbackend::jsonString(entry, field));
            if (at)
                entry[field] = tolvik::devbackend::toStd(tolvik::devbackend::isoFromMicros(*at - shift));
        }
        context.backend->store().putTimeEntry(userId, entry);
    }
}

inline tolvik::EntryRow* journeyTimeRowOf(tolvik::TaskTimeSection* section, const QString& duration)
{
    if (!section)
        return nullptr;
    for (const QString& key : section->rowKeys())
        if (tolvik::EntryRow* row = section->rowFor(key); row && row->durationText() == duration)
            return row;
    return nullptr;
}

inline tolvik::MenuRow* journeyTimeMenuRow(QWidget* window, const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>())
            if (row->isVisible() && row->label() == label)
                return row;
    (void)window;
    return nullptr;
}
