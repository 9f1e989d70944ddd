#pragma once

namespace tolvik {

class StateContainer;

// Lends the document pages what the linked work draws for them: the primary page's host, which
// lets a linked item become the primary page in place, and each page's linked column.
void installDocumentLinkedViews(StateContainer& state);

} // namespace tolvik
