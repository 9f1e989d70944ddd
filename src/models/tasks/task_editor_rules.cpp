#include "models/tasks/task_editor_rules.h"

#include "core/layout/breakpoints.h"
#include "core/tasks/entity_autosave.h"
#include "models/tasks/task_draft.h"


#include <algorithm>

namespace tolvik {
namespace {

const QString kDraftPrefix = QStringLiteral("draft:");

} // namespace

QString taskDraftTarget(const QString& draftId)
{
    return kDraftPrefix + draftId;
}

std::optional<QString> draftIdOfTarget(const QString& target)
{
    if (!target.startsWith(kDraftPrefix))
        return std::nullopt;
    return target.mid(kDraftPrefix.size());
}

TaskPatchMap taskCommitChanges(const AutosaveDraft& draft, const AutosaveChanges& changes,
                               const QString& bodyColumn, const QString& leadImage)
{
    TaskPatchMap out;
    if (changes.contentChanged) {
        const QString content = draft.content.value_or(QString());
        const QString body = leadImage.isEmpty() ? content : leadImage + QStringLiteral("\n\n") + content;
        out.set(bodyColumn, Json(body.toStdString()));
    }
    if (changes.titleChanged)
        out.set(QStringLiteral("title"), Json(draft.title.value_or(QString()).toStdString()));
    return out;
}

TaskFieldSplit splitTaskFieldChanges(const TaskPatchMap& changes)
{
    TaskFieldSplit split;
    const TaskPatchMap canonical = canonicalTaskPatch(changes);
    const QStringList& draftable = draftableTaskKeys();
    for (const auto& [key, value] : canonical)
        if (!draftable.contains(key))
            split.task.set(key, value);
    split.draft = taskDraftChanges(canonical);
    return split;
}

SaveState mergeSaveStates(const SaveState& page, const SaveState& store)
{
    if (page.status == SaveStatus::error)
        return page;
    if (store.status == SaveStatus::error)
        return store;
    for (const SaveStatus status : {SaveStatus::saving, SaveStatus::saved})
        if (page.status == status || store.status == status)
            return {status, std::nullopt};
    return SaveState::idle();
}

TaskHeaderPlan taskHeaderPlan(const TaskHeaderFacts& facts)
{
    TaskHeaderPlan plan;
    const bool wide = facts.windowWidth >= kCaptionMinWidth;
    const bool desktop = isDesktopWidth(facts.windowWidth);
    plan.compact = !wide && !facts.previewing && !facts.inItem;
    plan.iconButtons = facts.inItem || desktop;
    if (facts.canEdit && facts.canTrash)
        plan.lifecycle = facts.deleted ? TaskLifecycle::restore : TaskLifecycle::trash;
    const bool blocker = facts.offersBlocker && !facts.previewing;

    plan.saveIndicator = !facts.previewing;
    plan.barEnrich = !facts.previewing && !plan.compact && facts.offersEnrich;
    plan.barCreateQuest = !facts.previewing && !plan.compact && facts.offersCreateQuest;
    plan.iconOnlyActions = facts.inItem;
    plan.follow = !facts.previewing;
    plan.shareChip = !facts.previewing;
    plan.barHistory = plan.iconButtons;
    plan.barRestore = plan.iconButtons && plan.lifecycle == TaskLifecycle::restore;

    plan.menu = !plan.iconButtons || blocker || plan.lifecycle == TaskLifecycle::trash;
    if (plan.menu) {
        plan.menuHistory = !plan.iconButtons;
        plan.menuCreateQuest = plan.compact && facts.offersCreateQuest;
        plan.menuEnrich = plan.compact && facts.offersEnrich;
        plan.menuBlocker = blocker;
        plan.menuLifecycle = plan.barRestore ? TaskLifecycle::none : plan.lifecycle;
    }
    return plan;
}

int taskEditorBottomClearance(double windowWidth, int bottomSafeInset, int floatingComposerClearance)
{
    const int own = isDesktopWidth(windowWidth) ? 144 : bottomSafeInset + 128;
    return std::max(own, floatingComposerClearance);
}

} // namespace tolvik
