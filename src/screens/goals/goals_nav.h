#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class StateContainer;

// How the goals screens move the router: to a location in place of the current one, and the
// path shown now ("/goals" when there is no router).
struct GoalsNavigation
{
    std::function<void(const QString& location)> replace;
    std::function<QString()> currentPath;
};

// The window's router as the goals screens use it (the router above `view`, else none).
GoalsNavigation goalsNavigationFrom(QWidget* view);

// Where the user picks horizon, period and scope and reaches the proposals. Holds nothing:
// every choice goes through the window's GoalsViewNotifier. `onNavigate` runs after a choice
// that should close a surrounding panel (not after moving between periods).
class GoalsNavBody : public QWidget
{
    Q_OBJECT

public:
    GoalsNavBody(StateContainer& state, GoalsNavigation navigation, std::function<void()> onNavigate = {},
                 QWidget* parent = nullptr);
    ~GoalsNavBody() override;

    // Builds the content again from the state now (done on its own after every change).
    void render();

private:
    void scheduleRender();
    void follow();
    void openList();

    QPointer<StateContainer> _state;
    GoalsNavigation _navigation;
    std::function<void()> _onNavigate;
    QVBoxLayout* _content = nullptr;
    QList<QMetaObject::Connection> _watches;
    QStringList _watchedGroups;
    QString _watchedProposals;
    bool _renderQueued = false;
};

// The goals navigation in the main window's feature sidebar, from 768 points wide.
class GoalsSecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    GoalsSecondarySidebar(StateContainer& state, GoalsNavigation navigation, QWidget* parent = nullptr);
    GoalsNavBody* body() const { return _body; }

private:
    GoalsNavBody* _body = nullptr;
};

// Puts the goals navigation in the feature sidebar of the "goals" section.
void installGoalsSecondarySidebar(StateContainer& state, GoalsNavigation navigation);

// The filters button of narrow windows: opens the navigation in a panel titled "Goals" that a
// choice of horizon, scope or Proposals closes; from 768 points it takes no space.
class GoalsFiltersButton : public QWidget
{
    Q_OBJECT

public:
    GoalsFiltersButton(StateContainer& state, GoalsNavigation navigation, QWidget* parent = nullptr);

    AppIconButton* button() const { return _button; }
    void open();
    // Follows the window's width.
    void refreshWidth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<StateContainer> _state;
    GoalsNavigation _navigation;
    AppIconButton* _button = nullptr;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tolvik
