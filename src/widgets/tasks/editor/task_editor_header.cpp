#include "widgets/tasks/editor/task_editor_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>

#include <functional>

namespace tolvik {
namespace {

constexpr char32_t kEnrichGlyph = 0xE412;
constexpr char32_t kQuestGlyph = 0xE13C;
constexpr char32_t kHistoryGlyph = 0xE1F5;
constexpr char32_t kRestoreGlyph = 0xE148;
constexpr char32_t kBlockerGlyph = 0xE051;
constexpr char32_t kDeleteGlyph = 0xE18E;
constexpr char32_t kMenuGlyph = 0xE0B6;

struct MenuEntry
{
    QString label;
    QString key;
    char32_t glyph = 0;
    bool enabled = true;
    bool selected = false;
    bool destructive = false;
    int group = 0;
    std::function<void()> run;
};

} // namespace

TaskEditorHeader::TaskEditorHeader(TaskEditorHeaderInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("taskEditorHeader"));
    const TaskHeaderPlan& plan = _inputs.plan;
    EntityEditorBarConfig config;
    config.title = shownTitle();
    config.titleKey = QStringLiteral("task-editor-title");
    config.titleMuted = _inputs.previewTitle.has_value();
    if (_inputs.hasBack)
        config.onBack = [this] { Q_EMIT backRequested(); };
    config.caption = _inputs.breadcrumb;

    if (plan.saveIndicator) {
        auto* indicator = new SaveStatusIndicator(_inputs.saveState);
        indicator->setObjectName(QStringLiteral("task-save-indicator"));
        indicator->setRetryable(_inputs.retryable);
        indicator->setRetrying(_inputs.retrying);
        connect(indicator, &SaveStatusIndicator::retryRequested, this, &TaskEditorHeader::retryRequested);
        config.status = indicator;
    }
    if (plan.shareChip && _inputs.shareChip)
        config.actions.append(_inputs.shareChip);
    else
        delete _inputs.shareChip;
    _inputs.shareChip = nullptr;

    if (plan.barEnrich) {
        auto* enrich = new AppButton(plan.iconOnlyActions ? QString() : QStringLiteral("Enrich task"));
        enrich->setObjectName(QStringLiteral("task-enrich"));
        enrich->setIcon(kEnrichGlyph);
        enrich->setVariant(AppButtonVariant::ghost);
        enrich->setForegroundColor(currentTokens().colors.mePrimary);
        enrich->setSize(plan.iconOnlyActions ? AppButtonSize::iconSm : AppButtonSize::sm);
        enrich->setTooltip(QStringLiteral("Suggest subtasks from your team's templates"));
        enrich->setAccessibleName(QStringLiteral("Enrich task"));
        enrich->setLoading(_inputs.enriching);
        enrich->setInteractionEnabled(!_inputs.enriching);
        connect(enrich, &AppInteraction::tapped, this, &TaskEditorHeader::enrichRequested);
        config.actions.append(enrich);
    }
    if (plan.barCreateQuest) {
        auto* quest = new AppButton(plan.iconOnlyActions ? QString() : QStringLiteral("Create quest"));
        quest->setObjectName(QStringLiteral("task-create-quest"));
        quest->setIcon(kQuestGlyph);
        quest->setSize(plan.iconOnlyActions ? AppButtonSize::iconSm : AppButtonSize::sm);
        quest->setTooltip(QStringLiteral("Create quest"));
        quest->setLoading(_inputs.creatingQuest);
        quest->setInteractionEnabled(!_inputs.creatingQuest);
        connect(quest, &AppInteraction::tapped, this, &TaskEditorHeader::createQuestRequested);
        config.actions.append(quest);
    }
    if (plan.follow && _inputs.followButton)
        config.actions.append(_inputs.followButton);
    else
        delete _inputs.followButton;
    _inputs.followButton = nullptr;
    if (plan.barHistory) {
        auto* history = new AppIconButton(kHistoryGlyph, QStringLiteral("Version history"));
        history->setObjectName(QStringLiteral("task-history"));
        history->setTinted(_inputs.historyOpen);
        connect(history, &AppInteraction::tapped, this, &TaskEditorHeader::historyToggled);
        config.actions.append(history);
    }
    if (plan.barRestore) {
        auto* restore = new AppIconButton(kRestoreGlyph, QStringLiteral("Restore"));
        restore->setObjectName(QStringLiteral("task-restore"));
        connect(restore, &AppInteraction::tapped, this, &TaskEditorHeader::restoreRequested);
        config.actions.append(restore);
    }
    if (plan.menu) {
        AnchoredMenuOptions options;
        options.side = MenuSide::bottom;
        options.align = MenuAlign::end;
        options.width = 192;
        _menu = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* trigger = new AppIconButton(kMenuGlyph, QStringLiteral("Task actions"));
                trigger->setObjectName(QStringLiteral("task-actions"));
                trigger->setAccessibleName(QStringLiteral("Task actions"));
                QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
                return trigger;
            },
            [this](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                int lastGroup = -1;
                const TaskHeaderPlan& p = _inputs.plan;
                QList<MenuEntry> entries;
                if (p.menuCreateQuest)
                    entries.append({QStringLiteral("Create quest"), QStringLiteral("task-create-quest"), kQuestGlyph,
                                    !_inputs.creatingQuest, false, false, 0, [this] { Q_EMIT createQuestRequested(); }});
                if (p.menuEnrich)
                    entries.append({QStringLiteral("Enrich task"), QStringLiteral("task-enrich"), kEnrichGlyph,
                                    !_inputs.enriching, false, false, 0, [this] { Q_EMIT enrichRequested(); }});
                if (p.menuBlocker)
                    entries.append({QStringLiteral("Add blocker"), QStringLiteral("task-add-blocker"), kBlockerGlyph, true,
                                    false, false, 1, [this] { Q_EMIT addBlockerRequested(); }});
                if (p.menuHistory)
                    entries.append({QStringLiteral("Version history"), QStringLiteral("task-menu-history"),
                                    kHistoryGlyph, true, _inputs.historyOpen, false, 2,
                                    [this] { Q_EMIT historyToggled(); }});
                if (p.menuLifecycle == TaskLifecycle::restore)
                    entries.append({QStringLiteral("Restore"), QStringLiteral("task-menu-restore"), kRestoreGlyph, true,
                                    false, false, 3, [this] { Q_EMIT restoreRequested(); }});
                if (p.menuLifecycle == TaskLifecycle::trash)
                    entries.append({QStringLiteral("Delete"), QStringLiteral("task-menu-delete"), kDeleteGlyph, true,
                                    false, true, 3, [this] { Q_EMIT deleteRequested(); }});
                for (const MenuEntry& entry : entries) {
                    if (lastGroup >= 0 && entry.group != lastGroup)
                        rows.append(new MenuSeparator);
                    lastGroup = entry.group;
                    auto* row = new MenuRow(entry.label);
                    row->setObjectName(entry.key);
                    row->setLeading(MenuMark::ofGlyph(entry.glyph));
                    row->setDestructive(entry.destructive);
                    row->setSelected(entry.selected);
                    row->setInteractionEnabled(entry.enabled);
                    const std::function<void()> run = entry.run;
                    QObject::connect(row, &AppInteraction::tapped, row, [&controller, run] {
                        controller.close();
                        run();
                    });
                    rows.append(row);
                }
                return rows;
            },
            options);
        config.actions.append(_menu);
    }
    config.actions.append(_inputs.extras);
    _inputs.extras.clear();

    _bar = new EntityEditorBar(std::move(config), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_bar);
}

QString TaskEditorHeader::shownTitle() const
{
    if (_inputs.previewTitle)
        return *_inputs.previewTitle;
    return _inputs.title.isEmpty() ? QStringLiteral("Untitled task") : _inputs.title;
}

} // namespace tolvik

#include "moc_task_editor_header.cpp"
