#include "widgets/tasks/properties/task_goal_chip.h"

#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kGoalGlyph = 0xE180; // target
constexpr int kGoalChipMaxLabel = 240;

} // namespace

TaskGoalChip::TaskGoalChip(QWidget* parent) : QWidget(parent)
{
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(4);
    rebuild();
}

TaskGoalChip::~TaskGoalChip() = default;

void TaskGoalChip::setGoals(QList<TaskGoalLink> goals, bool canLink)
{
    if (goals == _goals && canLink == _canLink && _trigger)
        return;
    _goals = std::move(goals);
    _canLink = canLink;
    rebuild();
}

void TaskGoalChip::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    rebuild();
}

void TaskGoalChip::tap()
{
    if (_loading)
        return;
    if (_goals.isEmpty())
        Q_EMIT pickerRequested();
    else if (_goals.size() == 1)
        Q_EMIT goalOpenRequested(_goals.first().goalId);
    else if (_menu)
        _menu->toggle();
}

void TaskGoalChip::longPress()
{
    if (!_loading && !_goals.isEmpty() && _menu)
        _menu->toggle();
}

void TaskGoalChip::rebuild()
{
    if (_menu) {
        _menu->close();
        _menu->deleteLater();
        _menu->hide();
    }
    delete _add;
    delete _spinner;
    _menu = nullptr;
    _trigger = nullptr;
    _add = nullptr;
    _spinner = nullptr;

    const int n = static_cast<int>(_goals.size());
    AnchoredMenuOptions options;
    options.width = 280;
    _menu = new AnchoredMenu(
        [this, n](AnchoredMenuController&) -> QWidget* {
            auto* trigger = new AppDropdownTrigger(taskGoalChipLabel(_goals));
            trigger->setObjectName(QStringLiteral("task-goal-chip"));
            trigger->setIcon(kGoalGlyph);
            trigger->setMuted(n == 0);
            trigger->setShowCaret(n >= 2);
            trigger->setMaxLabelWidth(kGoalChipMaxLabel);
            trigger->setContextMenuPolicy(Qt::CustomContextMenu);
            // The names are carried for assistive reading, not shown on hover.
            if (n >= 1)
                trigger->setAccessibleDescription(taskGoalNamesText(_goals));
            connect(trigger, &AppInteraction::tapped, this, [this] { tap(); });
            connect(trigger, &QWidget::customContextMenuRequested, this, [this] { longPress(); });
            _trigger = trigger;
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const TaskGoalLink& goal : _goals) {
                auto* row = new MenuRow(taskGoalName(goal.title));
                row->setObjectName(QStringLiteral("task-goal-menu-") + goal.goalId);
                row->setLeading(MenuMark::ofGlyph(kGoalGlyph));
                const QString id = goal.goalId;
                connect(row, &AppInteraction::tapped, this, [this, &controller, id] {
                    controller.close();
                    Q_EMIT goalOpenRequested(id);
                });
                rows.append(row);
            }
            if (_canLink) {
                auto* add = new MenuRow(QStringLiteral("Add to another goal"));
                add->setObjectName(QStringLiteral("task-goal-menu-add"));
                add->setLeading(MenuMark::ofGlyph(glyphs::kPlus));
                connect(add, &AppInteraction::tapped, this, [this, &controller] {
                    controller.close();
                    Q_EMIT pickerRequested();
                });
                rows.append(add);
            }
            return rows;
        },
        options, this);
    _row->insertWidget(0, _menu);

    if (_loading) {
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _row->addWidget(_spinner);
    }
    if (n == 1 && _canLink) {
        _add = new AppIconButton(glyphs::kPlus, QStringLiteral("Add to another goal"), this);
        _add->setObjectName(QStringLiteral("task-goal-add"));
        _add->setBoxSize(22);
        _add->setIconSize(12);
        _add->setInteractionEnabled(!_loading);
        connect(_add, &AppInteraction::tapped, this, [this] {
            if (!_loading)
                Q_EMIT pickerRequested();
        });
        _row->addWidget(_add);
    }
}

} // namespace tolvik
