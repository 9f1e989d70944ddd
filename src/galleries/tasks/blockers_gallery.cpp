#include "galleries/tasks/blockers_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/stages/blocker.h"
#include "models/tasks/records/task.h"
#include "models/tasks/editor/task_overview.h"
#include "widgets/blockers/task_blockers.h"
#include "widgets/common/overlay_host.h"
#include "widgets/tasks/editor/task_overview.h"
#include "widgets/ui/text/themed_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

WorkRef blockersGalleryRef(WorkRefKind kind, const char* id, const char* title)
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = QString::fromUtf8(id);
    ref.title = QString::fromUtf8(title);
    ref.rel = WorkRefRel::waitsOn;
    return ref;
}

Blocker blockersGalleryBlocker(const char* id, const char* reason, QList<WorkRef> refs = {}, bool waitsOnTask = false)
{
    Blocker blocker;
    blocker.id = QString::fromUtf8(id);
    blocker.taskId = QStringLiteral("gallery-task");
    blocker.taskTitle = QStringLiteral("Ship the 2.0 release");
    blocker.reason = QString::fromUtf8(reason);
    blocker.refs = std::move(refs);
    blocker.waitsOnTask = waitsOnTask;
    blocker.canEdit = true;
    return blocker;
}

Task blockersGalleryTask(QList<Blocker> blockers, TaskStatus status = TaskStatus::inProgress)
{
    TaskData data;
    data.id = QStringLiteral("gallery-task");
    data.title = QStringLiteral("Ship the 2.0 release");
    data.status = status;
    data.isBlocked = !blockers.isEmpty();
    data.blockers = std::move(blockers);
    return Task(std::move(data));
}

QList<Blocker> blockersGalleryEveryKind()
{
    WorkRef link;
    link.kind = WorkRefKind::link;
    link.url = QStringLiteral("https://status.example.com/incidents/42");
    link.title = QStringLiteral("status.example.com");
    WorkRef contact;
    contact.kind = WorkRefKind::contact;
    contact.email = QStringLiteral("lawyer@firm.example");
    WorkRef message = blockersGalleryRef(WorkRefKind::message, "m-4f2a9c01", "");
    message.roomId = QStringLiteral("r1");
    return {
        blockersGalleryBlocker("b-task", "", {blockersGalleryRef(WorkRefKind::task, "t2", "Migrate the billing tables")},
                               true),
        blockersGalleryBlocker("b-person", "Needs the security sign-off",
                               {blockersGalleryRef(WorkRefKind::actor, "u1", "Ann Lee")}),
        blockersGalleryBlocker("b-contact", "Contract not countersigned", {contact}),
        blockersGalleryBlocker("b-doc", "Copy is not final", {blockersGalleryRef(WorkRefKind::document, "d1", "Launch notes")}),
        blockersGalleryBlocker("b-message", "", {message}),
        blockersGalleryBlocker("b-link", "Waiting for the incident to close", {link}),
        blockersGalleryBlocker("b-hidden", "", {}, true),
        blockersGalleryBlocker("b-plain", "Budget approval for the extra servers"),
        blockersGalleryBlocker("pending-3c1e", "Vendor quote", {blockersGalleryRef(WorkRefKind::actor, "u2", "Bo")}),
    };
}

QWidget* blockersGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::role(AppleTypography::semibold(), 13).toFont(); },
        [] { return currentTokens().ink(70); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

StageGroup blockersGalleryRelease()
{
    StageGroup group;
    group.key = QStringLiteral("release");
    group.name = QStringLiteral("Release");
    group.teamId = QStringLiteral("w1");
    for (const auto& [key, name] : {std::pair{"draft", "Draft"}, {"review", "Review"}, {"qa", "QA"}, {"shipped", "Shipped"}})
        group.stages.append(StageDefinition{QString::fromLatin1(key), QString::fromLatin1(name)});
    group.terminalStages = {QStringLiteral("shipped")};
    return group;
}

} // namespace

BlockersGallery::BlockersGallery(BlockersGalleryLook look, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    if (look == BlockersGalleryLook::overview) {
        resize(900, 900);
        const auto add = [this, column](const QString& caption, const TaskOverviewFacts& facts) {
            column->addWidget(blockersGalleryCaption(caption, this));
            auto* overview = new TaskOverview(this);
            overview->setPlan(taskOverviewPlan(facts));
            column->addWidget(overview);
        };
        add(QStringLiteral("No stages, no card"), {.task = blockersGalleryTask({})});
        SubjectStage review;
        review.group = blockersGalleryRelease();
        review.stage = QStringLiteral("review");
        review.reachedStages = {QStringLiteral("draft"), QStringLiteral("review")};
        add(QStringLiteral("Second of four release stages, three blockers"),
            {.task = blockersGalleryTask(blockersGalleryEveryKind().mid(1, 3)), .stages = {review}});
        add(QStringLiteral("Release card and a waiting gate"),
            {.task = blockersGalleryTask({}),
             .stages = {review},
             .hasCard = true,
             .cardNow = QStringLiteral("Build 2.0.3 is in review"),
             .releaseGate = GateState{QStringLiteral("waiting"), {QStringLiteral("Ann"), QStringLiteral("QA")}, {}},
             .canApprove = true});
        column->addStretch(1);
        return;
    }
    const bool narrow = look == BlockersGalleryLook::narrow;
    resize(narrow ? 420 : 900, narrow ? 760 : 640);
    _overlays = new OverlayHost(this);
    column->addWidget(blockersGalleryCaption(QStringLiteral("Blockers"), this));
    auto* section = new TaskBlockers(this);
    QList<Blocker> list = blockersGalleryEveryKind();
    if (narrow)
        list = list.mid(1, 2);
    section->setInputs(blockersGalleryTask(list), true, false);
    section->setBusy(QStringLiteral("b-plain"), BlockerLineBusy{.makingTask = true});
    column->addWidget(section);
    column->addStretch(1);
    // The composer opens as the header's "Add blocker" opens it, with something typed.
    QMetaObject::invokeMethod(
        section,
        [section, list] {
            section->setInputs(blockersGalleryTask(list), true, true);
            QMetaObject::invokeMethod(
                section,
                [section] {
                    if (BlockerReasonField* composer = section->composer()) {
                        composer->input()->setText(QStringLiteral("Waiting on the vendor's quote"));
                        composer->setWaitsOn(blockersGalleryRef(WorkRefKind::actor, "u3", "Cleo Park"));
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void BlockersGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
