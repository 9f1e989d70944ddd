#pragma once

#include <memory>

class QWidget;

namespace tolvik {

enum class SchedulePanelPresentation;

// What the panel shows: a new meeting's form, an edit, a sent booking or a failed one.
enum class SchedulePanelGalleryState { newMeeting, edit, booked, failed };

// The schedule panel with a week of fixture availability: docked beside a room, as the side
// sheet's body or as the bottom sheet's phone body.
std::unique_ptr<QWidget> createSchedulePanelGallery(SchedulePanelPresentation presentation,
                                                    SchedulePanelGalleryState shown = SchedulePanelGalleryState::newMeeting);

// The meeting invite dialog with a search that found two people, one already sent an invitation.
std::unique_ptr<QWidget> createMeetingInviteGallery();

} // namespace tolvik
