#pragma once

namespace tolvik {

class StateContainer;

// Lends the documents screen the library's photos, meetings and recordings views
// (documentsMainViewsProvider).
void installDocumentsMainViews(StateContainer& state);

} // namespace tolvik
