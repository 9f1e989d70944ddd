#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The meeting-proposal card in each of its states, side by side with a narrow one.
std::unique_ptr<QWidget> createMeetingProposalGallery();
// A room guest's view of a proposal: open times with a refused check, and one where guests do not pick.
std::unique_ptr<QWidget> createMeetingProposalGuestGallery();
// A meeting's people: attendees past the limit, invitation states, calendar guests, speakers, e-mail invitees.
std::unique_ptr<QWidget> createMeetingAttendeesGallery();
// The join-by-code page waiting in the lobby, and after the host declined.
std::unique_ptr<QWidget> createMeetingLobbyGallery(bool declined);
// The new-meeting dialog with one invitee and people found; the start options beside it.
std::unique_ptr<QWidget> createInstantMeetingGallery();
// The recording pill the host shows outside the app: connected, long title, not connected yet.
std::unique_ptr<QWidget> createRecordingPillGallery();

} // namespace tolvik
