#pragma once

#include <memory>

class QWidget;

namespace tolvik {

enum class SchedulePanelPresentation;

// The schedule panel with a week of fixture availability: docked beside a room, as the side
// sheet's body or as the bottom sheet's phone body.
std::unique_ptr<QWidget> createSchedulePanelGallery(SchedulePanelPresentation presentation);

// The meeting invite dialog with a search that found two people, one already sent an invitation.
std::unique_ptr<QWidget> createMeetingInviteGallery();

} // namespace tolvik
