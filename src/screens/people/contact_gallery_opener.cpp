#include "screens/people/contact_gallery_opener.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const ContactGalleryOpener>>> contactGalleryOpenerProvider{
    "contactGalleryOpenerProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const ContactGalleryOpener>>>(nullptr);
    }};

} // namespace tolvik
