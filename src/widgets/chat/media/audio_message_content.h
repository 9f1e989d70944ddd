#pragma once

#include "widgets/chat/transcript/message_content_view.h"

#include <memory>

namespace tolvik {

struct AudioMessageInputs;

// What the player of an audio message row is given; the upload's controls
// only for a voice message (an audio file row shows none).
AudioMessageInputs audioMessageInputsFor(const MessageContentInput& input, bool withUploadControls);

// The content of a voice message, or of a file in an audio format: the player.
std::unique_ptr<MessageContentView> buildAudioMessageContent(const MessageContentInput& input, bool withUploadControls);

} // namespace tolvik
