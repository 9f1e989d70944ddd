#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The composer's audience picker in its looks: External, Internal in a room
// with guests, Private with tagged people, an embed room's sides, disabled.
std::unique_ptr<QWidget> createComposerAudiencePickerGallery();

// The audience bar with fixture answers: checking, one address, a choice to
// make, no e-mail needed, no address, a failed check, a received mail's
// attachments, a room with its own subject, and the last send's error line.
std::unique_ptr<QWidget> createComposerAudienceBarGallery();

} // namespace tolvik
