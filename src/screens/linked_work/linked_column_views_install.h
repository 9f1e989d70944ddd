#pragma once

namespace tolvik {

class StateContainer;

// Installs what a linked column embeds for each kind of item (the task page,
// goal page, document panel, room or thread, terminal session), its access
// view and how it opens a room as the chat.
void installLinkedColumnViews(StateContainer& state);

} // namespace tolvik
