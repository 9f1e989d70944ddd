// A task's automation between two people. On "Ship the release" the demo user adds an automation
// by its sheet: it shows in the task's Automations at once. Ada has the same task page open on a
// second client; the demo presses "Run in Chat": within 2 s Ada's page shows the run, then its end,
// and the run's answer reaches the task's room for her.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"
#include "task_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QTest>

namespace {

const QString kTaskRunsBetween = QStringLiteral("task-runs-between");
constexpr auto kTaskRunsBetweenPeerEmail = "ada@tolvik.local";
constexpr int kTaskRunsBetweenReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;
const QString kTaskRunsBetweenTask = QStringLiteral("demo-task-release");

tolvik::TaskAutomationsSection* taskRunsBetweenSection(QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* section : window->findChildren<tolvik::TaskAutomationsSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

// A shown widget of that type and name in any window (sheets open in windows of their own).
template <typename W>
W* taskRunsBetweenShown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (W* widget : top->findChildren<W*>(name))
            if (widget->isVisible())
                return widget;
    }
    return nullptr;
}

QScrollArea* taskRunsBetweenScroll(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            return scroll;
    return nullptr;
}

void taskRunsBetweenClick(QWidget* widget)
{
    QTest::mouseMove(widget, widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    tourRestPointer();
}

std::optional<tolvik::AgentTrigger> taskRunsBetweenListed(QWidget* window, const QString& name)
{
    if (tolvik::TaskAutomationsSection* section = taskRunsBetweenSection(window))
        for (const tolvik::AgentTrigger& trigger : section->inputs().triggers)
            if (trigger.name() == name)
                return trigger;
    return std::nullopt;
}

// The row's "Run in Chat" of that automation on the demo's page.
tolvik::AppButton* taskRunsBetweenRunButton(QWidget* window, const QString& triggerId)
{
    tolvik::TaskAutomationsSection* section = taskRunsBetweenSection(window);
    QWidget* row = section ? section->findChild<QWidget*>(QStringLiteral("automation-row-") + triggerId) : nullptr;
    if (!row)
        return nullptr;
    for (auto* button : row->findChildren<tolvik::AppButton*>())
        if (button->isVisible() && button->label() == QLatin1String("Run in Chat"))
            return button;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyTaskRunsBetween(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, kTaskRunsBetween, kTaskRunsBetween, QStringLiteral("no main window"));
    const QString route = QStringLiteral("/tasks/") + kTaskRunsBetweenTask;
    // From its row in the list, as a person does.
    auto fromList = tourOpenTaskFromList(context, kTaskRunsBetween, kTaskRunsBetweenTask, QStringLiteral("task-runs-between-page"));
    if (!co_await std::move(fromList))
        co_return false;
    auto page = tourCaptureWhen(
        context, kTaskRunsBetween, QStringLiteral("task-runs-between-page"),
        [window] { return taskRunsBetweenSection(window) != nullptr; },
        QStringLiteral("the task's page shows no Automations"));
    if (!co_await std::move(page))
        co_return false;

    // A new automation by its sheet, typed and saved as a person does.
    const QString name = QStringLiteral("Release check ") + tourRandomPassword().left(5);
    auto* add = taskRunsBetweenSection(window)->findChild<tolvik::AppInteraction*>(QStringLiteral("automations-add"));
    if (!add)
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-add"),
                           QStringLiteral("Automations offers no \"Add automation\""));
    taskRunsBetweenClick(add);
    auto sheet = tourCaptureWhen(
        context, kTaskRunsBetween, QStringLiteral("task-runs-between-sheet"),
        [] {
            return taskRunsBetweenShown<tolvik::AppInput>(QStringLiteral("createTriggerName"))
                   && taskRunsBetweenShown<tolvik::AppInput>(QStringLiteral("createTriggerPrompt"));
        },
        QStringLiteral("\"Add automation\" opened no sheet with a name and a prompt"));
    if (!co_await std::move(sheet))
        co_return false;
    for (const auto& [field, text] : {std::pair{QStringLiteral("createTriggerName"), name},
                                      std::pair{QStringLiteral("createTriggerPrompt"), QStringLiteral("Check the release")}}) {
        tolvik::AppInput* input = taskRunsBetweenShown<tolvik::AppInput>(field);
        taskRunsBetweenClick(input->editor());
        tourTypeText(input->editor(), text);
    }
    tolvik::AppButton* save = taskRunsBetweenShown<tolvik::AppButton>(QStringLiteral("createTriggerSave"));
    if (!save || !save->interactionEnabled())
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-save"),
                           QStringLiteral("\"Save\" stays off with a name and a prompt typed"));
    QElapsedTimer sinceSave;
    sinceSave.start();
    taskRunsBetweenClick(save);
    std::optional<tolvik::AgentTrigger> made;
    auto shown = tourWaitUntil(
        [window, name, &made] {
            made = taskRunsBetweenListed(window, name);
            // Drawn as a row of its own, not only held.
            tolvik::TaskAutomationsSection* section = taskRunsBetweenSection(window);
            QWidget* row = made && section ? section->findChild<QWidget*>(QStringLiteral("automation-row-") + made->id()) : nullptr;
            return row && !row->isHidden() && !taskRunsBetweenShown<tolvik::AppInput>(QStringLiteral("createTriggerName"));
        },
        10000);
    const bool listed = co_await std::move(shown);
    tourPrint(QStringLiteral("   the new automation showed %1 ms after Save").arg(sinceSave.elapsed()));
    if (!listed || sinceSave.elapsed() > 2000 * tourBuildSlowdown())
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-made"),
                           QStringLiteral("the saved automation did not show in the task's Automations within 2 s"));
    if (tolvik::TaskAutomationsSection* section = taskRunsBetweenSection(window))
        if (auto* scroll = taskRunsBetweenScroll(section))
            scroll->ensureWidgetVisible(section);
    tourCapture(context, QStringLiteral("task-runs-between-made"), QString());

    // Ada's client on the same page.
    TourPeer peer;
    if (!peer.start(context, kTaskRunsBetween, QStringLiteral("peer"), QString::fromLatin1(kTaskRunsBetweenPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("task-automations"), QStringLiteral("--peer-route"), route}))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kTaskRunsBetweenReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-peer"),
                           QStringLiteral("Ada's client did not open the task; its last words:\n") + peer.tail());

    tolvik::AppButton* run = taskRunsBetweenRunButton(window, made->id());
    if (!run || !run->interactionEnabled())
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-run"),
                           QStringLiteral("the new automation offers no \"Run in Chat\""));
    QPointer<tolvik::AppButton> pressing(run);
    auto started = tourPeerSeesChange(context, peer, kTaskRunsBetween, [pressing] {
        if (pressing)
            taskRunsBetweenClick(pressing);
    });
    if (!co_await std::move(started))
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-started"),
                           QStringLiteral("Ada's task page did not show the run within 2 s of \"Run in Chat\""));
    // Its end reaches her page unasked as well.
    auto completed = tourPeerFinds(peer, kTaskRunsBetween, QStringLiteral("run Check the release: completed"), 20000);
    if (!co_await std::move(completed))
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-completed"),
                           QStringLiteral("Ada's task page did not show the run completed"));
    // The run's answer is in the task's room for her.
    QString roomId;
    if (context.backend)
        if (const std::optional<tolvik::Json> task = tolvik::devbackend::standInTaskRow(context.backend->store(), kTaskRunsBetweenTask))
            roomId = QString::fromStdString(task->value("chat_room_id", std::string()));
    if (roomId.isEmpty())
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-room"),
                           QStringLiteral("the task has no room"));
    peer.tell(QStringLiteral("OPEN /chats/") + roomId);
    auto answered = tourPeerFinds(peer, kTaskRunsBetween, QStringLiteral("Done: ") + name, 20000);
    if (!co_await std::move(answered))
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-answer"),
                           QStringLiteral("the run's answer is not in the task's room on Ada's client"));
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("task-runs-between-done"), co_await std::move(settled));

    peer.tell(QStringLiteral("DONE"));
    auto quit = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(quit);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, kTaskRunsBetween, QStringLiteral("task-runs-between-peer-end"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    co_return true;
}
