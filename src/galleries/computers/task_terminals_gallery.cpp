#include "galleries/computers/task_terminals_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/computers/session_rows.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/computers/sessions_overview.h"
#include "widgets/tasks/sections/task_terminal_panels.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/ui/controls/app_button.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

TerminalExecution taskTerminalsGalleryExecution(const char* id, const char* status, const char* title)
{
    TerminalExecution execution;
    execution.id = QString::fromLatin1(id);
    execution.kind = QStringLiteral("terminal");
    execution.status = QString::fromLatin1(status);
    execution.attempt = 1;
    execution.title = QString::fromLatin1(title);
    execution.location = QStringLiteral("Studio Mac");
    return execution;
}

TerminalRun taskTerminalsGalleryRun(const char* id, TerminalExecution execution, const char* createdAt)
{
    TerminalRun run;
    run.id = QString::fromLatin1(id);
    run.owningTaskId = QStringLiteral("t1");
    run.executions = {std::move(execution)};
    run.createdAt = parseIsoLenient(QString::fromLatin1(createdAt));
    return run;
}

QList<TerminalRun> taskTerminalsGalleryRuns()
{
    return {taskTerminalsGalleryRun("r1", taskTerminalsGalleryExecution("e1", "running", "npm run dev"),
                                    "2026-12-30T09:00:00Z"),
            taskTerminalsGalleryRun("r2", taskTerminalsGalleryExecution("e2", "running", "Migrate the schema"),
                                    "2026-12-30T10:00:00Z"),
            taskTerminalsGalleryRun("r3", taskTerminalsGalleryExecution("e3", "completed", "Run the tests"),
                                    "2026-12-30T08:00:00Z")};
}

QList<RunOnOption> taskTerminalsGalleryRunOn()
{
    return {{QStringLiteral("room"), QStringLiteral("This thread's computer"), std::nullopt},
            {QStringLiteral("studio"), QStringLiteral("Studio Mac"), std::nullopt},
            {QStringLiteral("laptop"), QStringLiteral("Travel laptop"), QStringLiteral("Offline")}};
}

AppButton* taskTerminalsGalleryCancel()
{
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    return cancel;
}

} // namespace

TaskTerminalsGallery::TaskTerminalsGallery(QString shows, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("taskTerminalsGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    if (shows == u"section" || shows == u"starting") {
        resize(640, 420);
        TaskTerminalsSectionInputs inputs;
        inputs.taskTitle = QStringLiteral("Fix the build");
        inputs.runOnOptions = taskTerminalsGalleryRunOn();
        inputs.runOn = QStringLiteral("studio");
        if (shows == u"section") {
            inputs.runs = taskTerminalsGalleryRuns();
            inputs.attention = {QStringLiteral("e2")};
        } else {
            inputs.starting = true;
            inputs.adding = true;
            CloudComputer computer;
            computer.computerId = QStringLiteral("cloud-1");
            computer.status = QStringLiteral("setting_up");
            computer.step = QStringLiteral("Cloning the repository");
            computer.setup = SetupProgress{QStringLiteral("Cloning the repository"), {QStringLiteral("Starting the computer")}};
            inputs.startingComputer = computer;
        }
        page->addWidget(new TaskTerminalsSection(inputs, this));
    } else if (shows == u"work_in") {
        resize(480, 360);
        const Json computer{{"id", "studio"},
                            {"resources", Json::array({Json{{"kind", "repository"}, {"id", "repo-1"}, {"display_name", "tolvik-api"}},
                                                       Json{{"kind", "repository"}, {"id", "repo-2"}, {"display_name", "tolvik-web"}}})}};
        auto* body = new TerminalWorkInBody(workInRows(computer, {}));
        page->addWidget(new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Work in")), body,
                                          {taskTerminalsGalleryCancel()}, TerminalWorkInBody::kWidth, 0, false, false, this));
    } else if (shows == u"capacity") {
        resize(480, 360);
        TerminalCapacityRefusal refusal;
        refusal.message = QStringLiteral("This computer is running as many terminals as it can.");
        refusal.heldByOthers = 1;
        refusal.holders = {{QStringLiteral("e1"), QStringLiteral("2026-12-30T09:00:00Z"), QStringLiteral("Fix the build")},
                           {QStringLiteral("e4"), QStringLiteral("2026-12-29T16:30:00Z"), std::nullopt}};
        auto* body = new TerminalCapacityBody(refusal);
        page->addWidget(new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("This computer is full")), body,
                                          {taskTerminalsGalleryCancel()}, TerminalCapacityBody::kWidth, 0, false, false,
                                          this));
    } else {
        resize(380, 420);
        SessionRowsInput input;
        QList<TerminalRun> runs = taskTerminalsGalleryRuns();
        TerminalWorkspace workspace;
        workspace.branch = QStringLiteral("fix/build-cache");
        workspace.changedFiles = 1;
        workspace.added = 3;
        workspace.removed = 1;
        SessionPullRequest pr;
        pr.number = 482;
        workspace.pullRequest = pr;
        runs[0].executions[0].workspace = workspace;
        TerminalWorkspace served;
        served.ports = {ListeningPort{5173, std::nullopt, QStringLiteral("vite")}};
        runs[1].executions[0].workspace = served;
        input.runsByTask.insert(QStringLiteral("t1"), runs);
        input.runsByTask.insert(QStringLiteral("t2"), {taskTerminalsGalleryRun(
                                                          "r5", taskTerminalsGalleryExecution("e5", "queued", "Deploy"),
                                                          "2026-12-30T11:00:00Z")});
        input.taskOrder = {QStringLiteral("t1"), QStringLiteral("t2")};
        input.attention = {QStringLiteral("e2")};
        input.attentionTitles.insert(QStringLiteral("e2"), QStringLiteral("Approve dropping the old column"));
        input.taskTitles.insert(QStringLiteral("t1"), QStringLiteral("Fix the build"));
        input.currentExecutionId = QStringLiteral("e1");
        page->addWidget(new SessionsOverview(sessionRows(input), this));
    }
    page->addStretch(1);
}

} // namespace tolvik
