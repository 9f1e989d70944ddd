// What the journeys that edit tasks share: a task's row in the list and its page as they show,
// what the save headers on show say, a task opened from its row and retitled by keys.
#pragma once

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_shell.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/text/app_input.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>

// A click in the middle of `widget`, the pointer moved there first as a person's is.
inline void tourPointAndClick(QWidget* widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QTest::mouseMove(widget, middle);
    QTest::mouseClick(widget, Qt::LeftButton, {}, middle);
}

inline QWidget* tourTaskRow(QWidget* window, const QString& taskId)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId)
            return row;
    return nullptr;
}

inline tolvik::TaskEditor* tourTaskPage(QWidget* window, const std::function<bool(const QString&)>& which)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && which(page->taskId()) && page->titleField() && page->titleField()->isVisible())
            return page;
    return nullptr;
}

// What the headers on show say of their saves: a fault when one says "Error", and whether one
// says a write waits ("Waiting to send", or the window says it is offline).
struct TourSaveHeaders
{
    bool error = false;
    bool waiting = false;
};

inline TourSaveHeaders tourSaveHeaders(QWidget* root)
{
    TourSaveHeaders seen;
    if (!root)
        return seen;
    for (tolvik::SaveStatusIndicator* indicator : root->findChildren<tolvik::SaveStatusIndicator*>()) {
        if (!indicator->isVisible())
            continue;
        seen.error = seen.error || indicator->shownStatus() == tolvik::SaveStatus::error;
        seen.waiting = seen.waiting || indicator->shownStatus() == tolvik::SaveStatus::waiting;
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        const QString text = label->text().trimmed();
        seen.error = seen.error || text == QLatin1String("Error");
        seen.waiting = seen.waiting || text == QLatin1String("Offline")
                       || text == QLatin1String(tolvik::SaveStatusIndicator::kWaitingLabel);
    }
    return seen;
}

// Opens the task's page from its row in the list ("1", the list view; "All" when a narrowed lens
// hides it), as a person does; false, having failed `journey`, when it does not open.
inline QCoro::Task<bool> tourOpenTaskFromList(TourContext& context, QString journey, QString taskId, QString capture,
                                              int capMs = 15000)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    tourOpen(*root, QStringLiteral("/tasks"));
    if (tolvik::TasksShell* shell = window ? tourShown<tolvik::TasksShell>(window) : nullptr) {
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_1);
    }
    auto listed = tourWaitUntil([window, taskId] { return tourTaskRow(window, taskId) != nullptr; }, capMs);
    if (!co_await std::move(listed)) {
        if (tolvik::TaskLensPills* pills = window ? tourShown<tolvik::TaskLensPills>(window) : nullptr)
            if (pills->activePill() != tolvik::TaskLensPill::all)
                pills->choose(tolvik::TaskLensPill::all);
        auto again = tourWaitUntil([window, taskId] { return tourTaskRow(window, taskId) != nullptr; }, capMs);
        if (!co_await std::move(again))
            co_return tourFail(context, journey, capture, QStringLiteral("the list shows no row of %1").arg(taskId));
    }
    tourPointAndClick(tourTaskRow(window, taskId));
    auto opened = tourWaitUntil(
        [window, taskId] { return tourTaskPage(window, [taskId](const QString& id) { return id == taskId; }) != nullptr; },
        capMs);
    if (!co_await std::move(opened))
        co_return tourFail(context, journey, capture, QStringLiteral("the page of %1 did not open").arg(taskId));
    co_return true;
}

// Replaces the open page's title by keys; Return moves on into the body, as a person does who is
// done with the title.
inline void tourRetitleTask(QWidget* window, const QString& taskId, const QString& title)
{
    tolvik::TaskEditor* page = tourTaskPage(window, [taskId](const QString& id) { return id == taskId; });
    QWidget* editor = page->titleField()->input()->editor();
    tourPointAndClick(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, title);
    QTest::keyClick(editor, Qt::Key_Return);
}
