#include "providers/sharing/share_compose_item.h"

namespace tolvik {

const Provider<ValueNotifier<std::optional<Json>>> shareComposeItemProvider{
    "shareComposeItemProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<Json>>>(std::nullopt); }};

} // namespace tolvik
