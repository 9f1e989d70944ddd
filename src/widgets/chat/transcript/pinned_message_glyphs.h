#pragma once

#include "models/chat/messages/chat_enums.h"

namespace tolvik::pinned_glyphs {

// Icon-font code points of the pinned bar and panel.
inline constexpr char32_t kPin = 0xE259;      // pin
inline constexpr char32_t kUnpin = 0xE2B6;    // pin-off
inline constexpr char32_t kDocument = 0xE0CC; // file-text
inline constexpr char32_t kMenu = 0xE0B6;     // ellipsis
inline constexpr char32_t kGoTo = 0xE049;     // arrow-right
inline constexpr char32_t kClose = 0xE1B2;    // x
inline constexpr char32_t kImage = 0xE0F6;    // image
inline constexpr char32_t kVoice = 0xE118;    // mic
inline constexpr char32_t kVideo = 0xE1A5;    // video
inline constexpr char32_t kFile = 0xE0C0;     // file

// The media thumb's icon of a message type.
inline char32_t thumbFor(MessageType type)
{
    switch (type) {
    case MessageType::image: return kImage;
    case MessageType::audio: return kVoice;
    case MessageType::video: return kVideo;
    default: return kFile;
    }
}

} // namespace tolvik::pinned_glyphs
