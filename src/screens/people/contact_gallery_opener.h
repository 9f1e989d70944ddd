#pragma once

#include "models/chat/media/chat_media_index.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "widgets/chat_media/chat_media_services.h"

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class ChatNotifier;
class StateContainer;

// How a contact's sheet opens its shared media when its opener names no way, which the media viewer
// (ranked above the people) lends: installContactGalleryOpener. None lent: the sheet opens nothing.
struct ContactGalleryOpener
{
    // `chat`: none means the window's; `media`: what the pictures load through.
    std::function<void(QWidget* window, StateContainer& state, ChatNotifier* chat, const ChatMediaServices& media,
                       const ChatMediaIndex& index)>
        open;
};

extern const Provider<ValueNotifier<std::shared_ptr<const ContactGalleryOpener>>> contactGalleryOpenerProvider;

} // namespace tolvik
