#pragma once

// Glyphs of the outline icon font the knowledge cards and sheets draw.
namespace tolvik::knowledge_glyphs {
inline constexpr char32_t kComment = 0xE116;   // message-circle
inline constexpr char32_t kShare = 0xE156;     // share-2
inline constexpr char32_t kLink = 0xE102;      // link
inline constexpr char32_t kOpenOut = 0xE0B9;   // external-link
inline constexpr char32_t kArticle = 0xE348;   // newspaper
inline constexpr char32_t kBook = 0xE0CC;      // file-text
inline constexpr char32_t kVideo = 0xE1A5;     // video
inline constexpr char32_t kPodcast = 0xE118;   // mic
inline constexpr char32_t kPlay = 0xE13C;      // play
inline constexpr char32_t kPause = 0xE12E;     // pause
inline constexpr char32_t kClock = 0xE087;     // clock
inline constexpr char32_t kCheck = 0xE06C;     // check
inline constexpr char32_t kCross = 0xE1B2;     // x
inline constexpr char32_t kWarning = 0xE193;   // alert-triangle
inline constexpr char32_t kSparkles = 0xE412;  // sparkles
inline constexpr char32_t kSend = 0xE152;      // send
inline constexpr char32_t kBookOpen = 0xE05F;  // book-open
inline constexpr char32_t kPreview = 0xE0BA;   // eye
} // namespace tolvik::knowledge_glyphs
