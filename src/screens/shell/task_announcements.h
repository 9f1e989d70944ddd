#pragma once

class QWidget;

namespace tolvik {

class StateContainer;

// Shows the task store's short notices ("Task restored") and its messages (plain and
// with "Undo") as snack bars of `root`'s window for as long as `root` lives.
void showTaskAnnouncements(QWidget* root, StateContainer& state);

} // namespace tolvik
