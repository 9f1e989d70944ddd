// The page tour's pages, one file for each part of the app it walks (tour_pages_<part>.cpp);
// tour_main.cpp runs them in order.
#pragma once

#include "tour_kit.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

namespace tolvik {
class TolvikApp;
} // namespace tolvik

// tour_pages_shell.cpp
QCoro::Task<void> tourSearch(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourFeedback(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourAccess(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourTeams(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourProfile(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourToolPage(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourQuitConfirm(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourTrackerWindow(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourNotificationTray(TourContext& context);
QCoro::Task<void> tourShareLinks(TourContext& context);
QCoro::Task<void> tourShareCompose(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMeetingCards(TourContext& context);

// tour_pages_room.cpp
[[nodiscard]] QCoro::Task<void> tourAgentActivity(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourRoomMeetings(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourEntityPicker(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMentionPicker(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourDictationKey(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMessageSelection(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourAudiencePicker(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMessageOptions(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMessageHover(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourRoomSheets(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourReplyBar(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourPinnedMessages(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourInlineReactions(TourContext& context);

// tour_pages_chats.cpp
[[nodiscard]] QCoro::Task<void> tourNarrowRoom(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourLiveMeeting(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourChatLink(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourNewChat(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourLenses(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourContactSheet(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourWhatsApp(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourTranscriptWords(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMoveMessages(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourThreadShareSheet(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourRoomInfo(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourRoomProcesses(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourRoomGitHubRoute(TourContext& context);

// tour_pages_media.cpp
[[nodiscard]] QCoro::Task<void> tourVideoMessage(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMediaViewers(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourMediaPreview(TourContext& context);

// tour_pages_settings.cpp
[[nodiscard]] QCoro::Task<void> tourOpenSettingsSection(TourContext& context, tolvik::TolvikApp& root, const QString& section);
[[nodiscard]] QCoro::Task<void> tourAccountPages(TourContext& context);
QCoro::Task<void> tourAiLimits(TourContext& context);
[[nodiscard]] QCoro::Task<void> tourAgentsSettings(TourContext& context);
QCoro::Task<void> tourConnectors(TourContext& context);
QCoro::Task<void> tourVendorConnectors(TourContext& context);
QCoro::Task<void> tourVendorMemberView(TourContext& context);
QCoro::Task<void> tourPersonalSettings(TourContext& context);
QCoro::Task<void> tourGitHubAndNotionBlocks(TourContext& context);

// tour_pages_assistant.cpp
QCoro::Task<void> tourAssistantHome(TourContext& context);
QCoro::Task<void> tourAssistantBar(TourContext& context);
QCoro::Task<void> tourGroupWendo(TourContext& context);
