#pragma once

#include "widgets/chat/message_content_view.h"

#include <memory>

namespace tolvik {

// The content of a file message: the file card, then its caption when the
// message carries one.
std::unique_ptr<MessageContentView> buildFileMessageContent(const MessageContentInput& input, bool withCaption);

} // namespace tolvik
