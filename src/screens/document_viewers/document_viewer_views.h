#pragma once

namespace tolvik {

class StateContainer;

// Installs the document pane and the full-screen document viewer as the views that document
// links in chat open (`ChatLinkViews::documentPane`, `documentViewer`).
void installDocumentViewerViews(StateContainer& state);

} // namespace tolvik
