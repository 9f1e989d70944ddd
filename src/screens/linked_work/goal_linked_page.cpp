#include "screens/linked_work/goal_linked_page.h"

#include "providers/goals/goals_notifier.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/state_container.h"
#include "screens/goals/goal_page.h"
#include "screens/linked_work/page_linked_work.h"
#include "screens/work/linked_column_page.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/routing/router_view.h"
#include "widgets/work/linked_pane.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

GoalLinkedPage::GoalLinkedPage(StateContainer& state, QString goalId, QWidget* parent)
    : QWidget(parent), _state(&state), _goalId(std::move(goalId))
{
    setObjectName(QStringLiteral("goal-linked-page"));
    _controller = new LinkedColumnController(this);
    QPointer<GoalLinkedPage> self(this);

    GoalPageScreen::Options options;
    // The header's toggle sits in a slot the header keeps until its next build; the column state
    // changes it in place, so a press never deletes the control it came from.
    options.headerExtras = [self]() -> QList<QWidget*> {
        if (!self)
            return {};
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("goal-linked-toggle-slot"));
        auto* row = new QHBoxLayout(slot);
        row->setContentsMargins(0, 0, 0, 0);
        self->_toggleSlot = slot;
        self->_toggle = nullptr;
        self->syncToggle();
        return {slot};
    };
    options.showAccess = [self] {
        if (!self || !self->_page)
            return false;
        const LinkedColumnState column = self->_page->columnState();
        if (!column.onShowAccess)
            return false;
        column.onShowAccess();
        return true;
    };
    _goal = new GoalPageScreen(state, _goalId, std::move(options));
    _header = _goal->takeHeader();

    LinkedColumnPageConfig config;
    config.controller = _controller;
    config.subjectKey = subjectKey(_goalId);
    config.title = QStringLiteral("Linked work");
    config.offerWhenNarrow = true;
    config.header = [self](const LinkedColumnState& column) -> QWidget* {
        return self ? self->headerFor(column) : nullptr;
    };
    config.body = [self](const LinkedColumnState&) -> QWidget* { return self ? self->_goal : nullptr; };
    StateContainer* container = &state;
    config.list = [container, id = _goalId]() -> QWidget* {
        PageLinkedWorkConfig list;
        list.subject = LinkedSubject::task(id);
        return new PageLinkedWork(*container, std::move(list));
    };
    _page = new LinkedColumnPage(state, std::move(config), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_page);
    syncToggle();

    // A saved version shown in the page's place offers no linked work (after the page's own turn).
    connect(_goal, &GoalPageScreen::previewShownChanged, this, [self](bool shown) {
        QTimer::singleShot(0, self.data(), [self, shown] {
            if (self && self->_page)
                self->_page->setColumnEnabled(!shown);
        });
    });
    // The access target is known once the goal is read.
    listenKeys(state.read(goalsProvider), this, GoalsChange::detail, [self](const KeyChanges& changes) {
        if (self && changes.touches(self->_goalId))
            self->syncAccessTarget();
    });
    syncAccessTarget();
}

GoalLinkedPage::~GoalLinkedPage()
{
    // The header was taken out of the goal page; it goes with the frame.
    delete _page;
    _page = nullptr;
    delete _header.data();
}

LinkedPaneToggle* GoalLinkedPage::toggle() const
{
    return _toggle && _toggle->isVisible() ? _toggle.data() : nullptr;
}

QWidget* GoalLinkedPage::headerFor(const LinkedColumnState&)
{
    syncToggle();
    return _header;
}

void GoalLinkedPage::syncToggle()
{
    if (!_toggleSlot || !_page)
        return;
    const LinkedColumnState column = _page->columnState();
    if (!_toggle) {
        _toggle = new LinkedPaneToggle(column.open, nullptr, _toggleSlot);
        _toggle->setObjectName(QStringLiteral("linked-work-toggle"));
        _toggleSlot->layout()->addWidget(_toggle);
        QPointer<GoalLinkedPage> self(this);
        QObject::connect(_toggle, &LinkedPaneToggle::pressed, this, [self] {
            if (!self || !self->_page)
                return;
            // The latest state's action: the page's state moves after the toggle was made.
            const LinkedColumnState now = self->_page->columnState();
            if (now.onToggle)
                now.onToggle();
        });
    }
    _toggle->setOpen(column.open);
    _toggle->setVisible(column.available);
    // A slot not yet in the header would become a window of its own if shown now.
    if (_toggleSlot->parentWidget())
        _toggleSlot->setVisible(column.available);
}

void GoalLinkedPage::syncAccessTarget()
{
    if (!_state || !_page)
        return;
    const GoalDetail* detail = _state->read(goalsProvider).state().detail(_goalId);
    if (detail)
        _page->setAccessTarget(goal_page::accessTarget(detail->goal));
    else
        _page->setAccessTarget(std::nullopt);
}

void installGoalLinkedPage(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("GoalPage"), [&state](const RouteMatch& match) -> QWidget* {
        return new GoalLinkedPage(state, match.param(QStringLiteral("goalId")));
    });
}

} // namespace tolvik
