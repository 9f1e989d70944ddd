#pragma once

namespace tolvik {

// The kind of place a saved medium is meant for; on this desktop both go to
// the Downloads folder.
enum class MediaGalleryKind { photo, video };

} // namespace tolvik
