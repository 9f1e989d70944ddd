#pragma once

#include "screens/computers/execution_viewer.h"

#include <QWidget>

namespace tolvik {

class RouterView;
class StateContainer;

// Builds RunTerminalScreen for its route.
void installRunTerminalPage(RouterView& router, StateContainer& state);

// The viewer over the window's holders: the account's session pool (again on an account change),
// the task terminals store's values for the execution (clearing its attention mark once seen),
// "terminals.settings", the side panes' reads, the router and the window's snack bars.
ExecutionViewer* makeBoundExecutionViewer(StateContainer& state, ExecutionViewerOptions options, QWidget* parent = nullptr);

// "/runs/:executionId/terminal": the session's open requests for input, its terminal filling the
// page and its timeline.
class RunTerminalScreen final : public QWidget
{
public:
    RunTerminalScreen(StateContainer& state, QString executionId, QWidget* parent = nullptr);

    ExecutionViewer* viewer() const { return _viewer; }
    // The request ids of the cards shown, in order.
    QStringList cardIds() const;

private:
    void showRequests();

    StateContainer& _state;
    QString _executionId;
    QWidget* _cards = nullptr;
    QStringList _cardIds;
    ExecutionViewer* _viewer = nullptr;
};

// Requests of one execution from the computers state's list, in its order.
std::vector<Json> needsInputOf(const std::vector<Json>& requests, const QString& executionId);

} // namespace tolvik
