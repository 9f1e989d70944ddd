#pragma once

namespace tolvik::communityglyphs {

// Outline icon font code points the community's controls draw.
inline constexpr char32_t kDiscussion = 0xE117;   // message-square
inline constexpr char32_t kBounty = 0xE180;       // target
inline constexpr char32_t kProject = 0xE12A;      // package
inline constexpr char32_t kJob = 0xE1A4;          // users
inline constexpr char32_t kAnnouncement = 0xE348; // newspaper
inline constexpr char32_t kShipped = 0xE286;      // rocket
inline constexpr char32_t kPublic = 0xE0E8;       // globe
inline constexpr char32_t kGroup = 0xE1A4;        // users
inline constexpr char32_t kBoost = 0xE286;        // rocket
inline constexpr char32_t kComment = 0xE116;      // message-circle
inline constexpr char32_t kReply = 0xE22A;        // reply
inline constexpr char32_t kLink = 0xE102;         // link
inline constexpr char32_t kClock = 0xE087;        // clock
inline constexpr char32_t kBot = 0xE1BB;          // bot
inline constexpr char32_t kMinus = 0xE11C;        // minus
inline constexpr char32_t kPlus = 0xE13D;         // plus
inline constexpr char32_t kSend = 0xE152;         // send
inline constexpr char32_t kClose = 0xE1B2;        // x
inline constexpr char32_t kMore = 0xE0B6;         // ellipsis
inline constexpr char32_t kSource = 0xE348;       // newspaper
inline constexpr char32_t kSparkles = 0xE412;     // sparkles
inline constexpr char32_t kOpen = 0xE0B9;         // external-link
inline constexpr char32_t kNewPost = 0xE1F9;      // pencil
inline constexpr char32_t kChevronUp = 0xE070;    // chevron-up
inline constexpr char32_t kChevronDown = 0xE06D;  // chevron-down

} // namespace tolvik::communityglyphs
