#pragma once

#include "widgets/document_editor/document_viewer_avatars.h"

namespace tolvik {

class StateContainer;

// The viewer avatars' join over the window's account: its gateway and presence; none while
// nobody is signed in. A leave after the account went does nothing.
DocumentViewerAvatars::Join documentViewersJoin(StateContainer& state);

} // namespace tolvik
