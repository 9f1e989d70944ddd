#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class GoalPageScreen;
class LinkedColumnController;
class LinkedColumnPage;
class LinkedPaneToggle;
class PageLinkedWork;
class RouterView;
class StateContainer;
struct LinkedColumnState;

// The goal page opened by route, framed with its linked column ("goal:" and the id): the goal's
// linked work beside the page when roomy, offered as a sheet on narrow windows, the goal's access
// in the column, and the header's linked-work toggle.
class GoalLinkedPage : public QWidget
{
public:
    GoalLinkedPage(StateContainer& state, QString goalId, QWidget* parent = nullptr);
    ~GoalLinkedPage() override;

    static QString subjectKey(const QString& goalId) { return QStringLiteral("goal:") + goalId; }

    GoalPageScreen* goalPage() const { return _goal; }
    LinkedColumnPage* columnPage() const { return _page; }
    LinkedColumnController* controller() const { return _controller; }
    // The header's toggle, null while linked work is not available.
    LinkedPaneToggle* toggle() const;

private:
    QWidget* headerFor(const LinkedColumnState& column);
    void syncToggle();
    void syncAccessTarget();

    QPointer<StateContainer> _state;
    QString _goalId;
    LinkedColumnController* _controller = nullptr;
    GoalPageScreen* _goal = nullptr;
    QPointer<QWidget> _header;
    QPointer<QWidget> _toggleSlot;
    QPointer<LinkedPaneToggle> _toggle;
    LinkedColumnPage* _page = nullptr;
};

// The goal route's page with its linked column (replaces the plain goal page's builder).
void installGoalLinkedPage(RouterView& router, StateContainer& state);

} // namespace tolvik
