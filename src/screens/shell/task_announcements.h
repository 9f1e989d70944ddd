#pragma once

class QWidget;

namespace tolvik {

class StateContainer;

// Shows the task store's short notices ("Task restored") and its messages (plain and
// with "Undo") as snack bars of `root`'s window for as long as `root` lives, from the store of
// whichever account the window has signed in.
void showTaskAnnouncements(QWidget* root, StateContainer& state);

} // namespace tolvik
