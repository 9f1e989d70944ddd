#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The meeting cards drawn outside the main window: the offer to record collapsed and expanded,
// the reminder before a meeting and the card of an ended recording.
std::unique_ptr<QWidget> createMeetingCardsGallery();

} // namespace tolvik
