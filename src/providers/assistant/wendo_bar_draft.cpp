#include "providers/assistant/wendo_bar_draft.h"

namespace tolvik {

const FamilyProvider<WendoBarDraftNotifier, WendoBarDraftKey> wendoBarDraftProvider{
    "wendoBarDraftProvider",
    [](StateContainer&, const WendoBarDraftKey&) { return std::make_unique<WendoBarDraftNotifier>(); }};

} // namespace tolvik
