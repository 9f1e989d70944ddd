#include "models/tasks/editor/task_editor_rules.h"

#include "core/layout/breakpoints.h"
#include "core/tasks/entity_autosave.h"
#include "models/tasks/records/task_draft.h"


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
    for (const SaveStatus status : {SaveStatus::waiting, SaveStatus::saving, SaveStatus::saved})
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

TaskBodyPlan taskBodyPlan(const TaskBodyFacts& facts)
{
    TaskBodyPlan plan;
    if (facts.mirrored && !facts.previewing)
        plan.main.append(TaskBodyItem::sourceLabel);
    if (facts.previewing) {
        // The preview stands in for both lists.
        plan.main.append(TaskBodyItem::versionPreviewBar);
        return plan;
    }
    if (facts.onServer)
        plan.main.append(TaskBodyItem::draftBanner);
    plan.main.append(TaskBodyItem::title);
    if (facts.blockersAvailable)
        plan.main.append(TaskBodyItem::blockers);
    plan.main.append({TaskBodyItem::overview, TaskBodyItem::description, TaskBodyItem::properties});
    const bool tracked = !facts.isTemplate && facts.onServer;
    if (tracked)
        plan.main.append(TaskBodyItem::stageActivity);

    const bool showSubtasks = facts.lensAlwaysShowsSubtasks || facts.revealed.contains(kTaskSectionSubtasks)
                              || facts.hasSuggestions || facts.subtaskCount >= 1 || facts.storeHoldsChild;
    const bool showKeyResults = !facts.keyResultsBlank || facts.revealed.contains(kTaskSectionKeyResults);
    if (!showSubtasks)
        plan.hidden.append(kTaskSectionSubtasks);
    if (!showKeyResults)
        plan.hidden.append(kTaskSectionKeyResults);

    if (!facts.lensHidesTime && facts.gamificationAvailable)
        plan.linked.append(TaskLinkedSection::time);
    if (showSubtasks) {
        plan.linked.append(TaskLinkedSection::subtasks);
        plan.subtasksFollowsStrip = facts.onServer;
    }
    plan.linked.append({TaskLinkedSection::threads, TaskLinkedSection::documents});
    if (tracked)
        plan.linked.append({TaskLinkedSection::releases, TaskLinkedSection::terminals});
    if (!facts.lensHidesAssignees)
        plan.linked.append(TaskLinkedSection::team);
    if (facts.gamificationAvailable) {
        if (facts.isTemplate) {
            plan.linked.append(TaskLinkedSection::rewardEffects);
            if (!facts.hasParentLinks)
                plan.linked.append(TaskLinkedSection::rewardConfig);
        } else {
            plan.linked.append(TaskLinkedSection::rewards);
        }
    }
    if (facts.onServer)
        plan.linked.append({TaskLinkedSection::decisions, TaskLinkedSection::automations});
    if (showKeyResults)
        plan.linked.append(TaskLinkedSection::keyResults);
    if (facts.descriptionHasImage)
        plan.linked.append(TaskLinkedSection::screenshot);
    if (!plan.hidden.isEmpty())
        plan.linked.append(TaskLinkedSection::addSection);
    return plan;
}

QString taskSectionLabel(const QString& key)
{
    if (key == kTaskSectionSubtasks)
        return QStringLiteral("Subtasks");
    if (key == kTaskSectionKeyResults)
        return QStringLiteral("Key results");
    return key;
}

} // namespace tolvik

