#pragma once

#include "widgets/chat/transcript/message_content_view.h"

#include <memory>

namespace tolvik {

// The content of a file message: the file card, then its caption when the
// message carries one. A `previous` file content of the same form shows the
// message in its own widgets (a recycled row keeps their style) and is returned;
// otherwise a new one is built and `previous` is left as it was.
std::unique_ptr<MessageContentView> buildFileMessageContent(const MessageContentInput& input, bool withCaption,
                                                            std::unique_ptr<MessageContentView>* previous = nullptr);

} // namespace tolvik
