#include "galleries/calls/call_link_gallery.h"
#include "galleries/calls/incoming_call_gallery.h"
#include "galleries/calls/meeting_cards_gallery.h"
#include "galleries/calls/meeting_capture_gallery.h"
#include "galleries/calls/meeting_link_gallery.h"
#include "galleries/calls/meeting_room_gallery.h"
#include "galleries/calls/transcript_gallery.h"
#include "galleries/calls/schedule_panel_gallery.h"
#include "galleries/calls/scheduling_gallery.h"
#include "galleries/calls/meeting_views_gallery.h"
#include "galleries/calendar/calendar_upcoming_gallery.h"
#include "galleries/calendar/calendar_screen_gallery.h"
#include "galleries/calendar/calendar_views_gallery.h"
#include "screens/meetings/schedule_panel.h"
#include "galleries/calls/call_dock_gallery.h"
#include "galleries/calls/call_pill_gallery.h"
#include "galleries/calls/meeting_window_gallery.h"
#include "galleries/calls/call_placeholder_gallery.h"
#include "galleries/calls/device_picker_gallery.h"
#include "galleries/settings/connectors_settings_gallery.h"
#include "galleries/knowledge/explore_galleries.h"
#include "galleries/knowledge/knowledge_media_gallery.h"
#include "galleries/link_cards/internal_link_cards_gallery.h"
#include "galleries/connectors/vendor_workspace_gallery.h"
#include "galleries/connectors/workspace_vendor_lists_gallery.h"
#include "galleries/sharing/share_screens_gallery.h"
#include "galleries/shell/notification_tray_gallery.h"
#include "galleries/gallery_screens.h"
#include "galleries/computers/execution_viewer_gallery.h"
#include "galleries/computers/terminal_panes_gallery.h"
#include "galleries/computers/task_terminals_gallery.h"
#include "galleries/computers/terminal_view_gallery.h"
#include "galleries/goals/goal_parts_gallery.h"
#include "galleries/goals/goals_gallery.h"
#include "galleries/tasks/cycles_lens_gallery.h"
#include "galleries/tasks/stage_board_gallery.h"
#include "galleries/tasks/task_board_gallery.h"
#include "galleries/tasks/task_bulk_gallery.h"
#include "galleries/tasks/tasks_graph_gallery.h"
#include "galleries/tasks/task_follow_gallery.h"
#include "galleries/tasks/task_list_gallery.h"
#include "galleries/tasks/task_rows_gallery.h"
#include "galleries/tasks/entity_draft_banner_gallery.h"
#include "galleries/tasks/task_editor_gallery.h"
#include "galleries/tasks/task_linked_page_gallery.h"
#include "galleries/tasks/task_properties_gallery.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/properties/task_due_date_chip.h"
#include "galleries/tasks/task_editor_sections_gallery.h"
#include "galleries/tasks/task_duplicates_gallery.h"
#include "galleries/tasks/task_invite_gallery.h"
#include "galleries/tasks/task_sections_gallery.h"
#include "galleries/tasks/time_tracking_gallery.h"
#include "galleries/tasks/never_track_gallery.h"
#include "galleries/tasks/tracker_block_gallery.h"
#include "galleries/tasks/tracker_screen_gallery.h"
#include "galleries/tasks/task_time_section_gallery.h"
#include "galleries/linked_work/linked_work_galleries.h"
#include "galleries/tasks/blockers_gallery.h"
#include "galleries/tasks/tasks_shell_gallery.h"
#include "galleries/agents/agent_decisions_gallery.h"
#include "galleries/agents/question_cards_gallery.h"
#include "galleries/controls/entity_cards_gallery.h"

#include "galleries/rooms/access_gallery.h"
#include "galleries/rooms/access_preview_gallery.h"
#include "galleries/agents/agent_blocks_gallery.h"
#include "galleries/chat/chat_picker_gallery.h"
#include "galleries/rooms/move_panels_gallery.h"
#include "galleries/chat/thread_share_gallery.h"
#include "galleries/settings/account_gallery.h"
#include "galleries/rooms/access_panel_gallery.h"
#include "galleries/rooms/room_info_gallery.h"
#include "galleries/shell/processes_gallery.h"
#include "galleries/agents/automations_gallery.h"
#include "galleries/shell/qa_evidence_gallery_screen.h"
#include "galleries/agents/assistant_home_gallery.h"
#include "galleries/rooms/room_shared_items_gallery.h"
#include "galleries/rooms/room_audience_gallery.h"
#include "galleries/rooms/room_visibility_gallery.h"
#include "galleries/settings/auth_previews.h"
#include "galleries/onboarding/onboarding_preview.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "galleries/chat/chat_forward_picker_gallery.h"
#include "galleries/chat/chat_room_fixture.h"
#include "galleries/chat/chat_drop_gallery.h"
#include "galleries/chat/message_hover_gallery.h"
#include "galleries/chat/message_options_gallery.h"
#include "galleries/rooms/room_sheets_gallery.h"
#include "galleries/chat/chat_header_gallery.h"
#include "galleries/chat/chat_links_gallery.h"
#include "galleries/chat/pinned_messages_gallery.h"
#include "galleries/chat/chat_room_side_fixture.h"
#include "galleries/controls/chips_gallery.h"
#include "galleries/wallet/reward_popup_gallery.h"
#include "galleries/wallet/wallet_ledger_gallery.h"
#include "galleries/wallet/wallet_views_gallery.h"
#include "galleries/controls/document_editor_gallery.h"
#include "galleries/documents/document_session_galleries.h"
#include "galleries/documents/comment_composer_gallery.h"
#include "galleries/documents/document_header_parts_gallery.h"
#include "galleries/documents/document_page_bars_gallery.h"
#include "galleries/documents/doc_child_rows_gallery.h"
#include "galleries/documents/document_page_gallery.h"
#include "galleries/documents/document_viewers_gallery.h"
#include "galleries/documents/document_import_gallery.h"
#include "galleries/documents/document_attach_gallery.h"
#include "galleries/documents/document_viewer_gallery.h"
#include "galleries/documents/collection_overview_gallery.h"
#include "galleries/documents/library_media_gallery.h"
#include "galleries/documents/library_panels_gallery.h"
#include "galleries/documents/library_sidebar_gallery.h"
#include "galleries/controls/cycles_gallery.h"
#include "galleries/tasks/task_controls_gallery.h"
#include "galleries/tasks/task_surface_gallery.h"
#include "galleries/composer/composer_atoms_gallery.h"
#include "galleries/composer/composer_attachments_gallery.h"
#include "galleries/composer/composer_audience_gallery.h"
#include "galleries/composer/composer_gallery.h"
#include "galleries/composer/composer_keys_gallery.h"
#include "galleries/composer/composer_link_preview_gallery.h"
#include "galleries/composer/composer_pickers_gallery.h"
#include "galleries/composer/composer_voice_gallery.h"
#include "galleries/agents/tracker_wendo_gallery.h"
#include "galleries/agents/tracker_window_gallery.h"
#include "galleries/agents/wendo_bar_gallery.h"
#include "galleries/composer/composer_mentions_gallery.h"
#include "galleries/composer/composer_reply_gallery.h"
#include "galleries/controls/controls_gallery.h"
#include "galleries/shell/feedback_fixture.h"
#include "galleries/shell/mail_gallery.h"
#include "galleries/media/media_editor_gallery.h"
#include "galleries/media/media_viewer_gallery.h"
#include "galleries/controls/menus_gallery.h"
#include "galleries/controls/motion_gallery.h"
#include "galleries/controls/panels_gallery.h"
#include "galleries/people/contacts_gallery.h"
#include "galleries/people/people_gallery.h"
#include "galleries/agents/agent_replies_gallery.h"
#include "galleries/agents/agents_settings_gallery.h"
#include "galleries/agents/ask_wendo_gallery.h"
#include "galleries/community/community_gallery.h"
#include "galleries/dashboard/dashboard_pages_gallery.h"
#include "galleries/dashboard/needs_you_gallery.h"
#include "galleries/agents/assistant_avatars_gallery.h"
#include "galleries/agents/companion_marketplace_gallery.h"
#include "galleries/chat/chat_content_gallery.h"
#include "galleries/chat/reactions_gallery.h"
#include "galleries/chat/link_previews_gallery.h"
#include "galleries/chat/embed_cards_gallery.h"
#include "galleries/embeds/embed_links_gallery.h"
#include "galleries/embeds/embed_editors_gallery.h"
#include "galleries/embeds/embeds_section_gallery.h"
#include "galleries/chat/chat_room_rows_gallery.h"
#include "galleries/media/chat_audio_gallery.h"
#include "galleries/chat/chat_files_gallery.h"
#include "galleries/chat/chat_polls_gallery.h"
#include "galleries/media/chat_video_gallery.h"
#include "galleries/media/screen_recording_gallery.h"
#include "galleries/media/chat_image_gallery.h"
#include "galleries/shell/release_cards_gallery.h"
#include "galleries/chat/thread_list_rows_gallery.h"
#include "galleries/chat/thread_rows_gallery.h"
#include "galleries/people/people_search_gallery.h"
#include "galleries/settings/computers_gallery.h"
#include "galleries/settings/personal_settings_gallery.h"
#include "galleries/shell/phone_fixture.h"
#include "galleries/agents/agent_turn_controls_gallery.h"
#include "galleries/agents/ai_effort_gallery.h"
#include "galleries/agents/ai_usage_gallery.h"
#include "galleries/sharing/share_moment_gallery.h"
#include "galleries/settings/server_gallery.h"
#include "galleries/agents/wendo_monitor_gallery.h"
#include "galleries/settings/transcript_words_gallery.h"
#include "galleries/settings/profile_gallery.h"
#include "galleries/settings/settings_fixture.h"
#include "galleries/shell/search_gallery.h"
#include "galleries/sharing/share_chip_gallery.h"
#include "galleries/sharing/sharing_gallery.h"
#include "galleries/shell/shell_main_fixture.h"
#include "galleries/chat/chat_narrow_page_fixture.h"
#include "galleries/chat/chats_sidebar_fixture.h"
#include "galleries/controls/tabs_gallery.h"
#include "galleries/people/team_people_gallery.h"
#include "galleries/people/move_to_group_gallery.h"
#include "galleries/people/team_groups_gallery.h"
#include "galleries/people/people_directory_gallery.h"
#include "galleries/people/teams_gallery.h"
#include "galleries/settings/workspace_settings_gallery.h"
#include "galleries/shell/three_panel_fixture.h"
#include "galleries/settings/token_sheet.h"
#include "galleries/connectors/ways_in_gallery.h"
#include "galleries/connectors/ways_in_section_gallery.h"
#include "galleries/connectors/github_route_row_gallery.h"
#include "galleries/connectors/github_username_gallery.h"
#include "galleries/connectors/notion_import_gallery.h"
#include "galleries/connectors/github_pull_request_rules_gallery.h"
#include "galleries/connectors/github_workspace_app_gallery.h"
#include "galleries/connectors/whatsapp_gallery.h"
#include "galleries/shell/notifications_gallery.h"
#include "galleries/calls/call_page_gallery.h"
#include "galleries/calls/call_tiles_gallery.h"
#include "galleries/calls/call_video_gallery.h"
#include "galleries/calls/screen_share_picker_gallery.h"
#include "galleries/calls/call_chrome_gallery.h"
#include "galleries/calls/call_history_gallery.h"
#include "galleries/calls/call_card_gallery.h"
#include "galleries/calls/call_list_gallery.h"
#include "providers/state/state_container.h"
#include "screens/links/share_deep_link_screen.h"
#include "utils/json/json.h"
#include "screens/update/update_required_screen.h"
#include "widgets/shell/splash_screen.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <utility>

namespace tolvik {

namespace {

// The meeting-proposal card's states, the meeting lobby and the instant meeting dialog.
template <typename Add>
void addMeetingLinkScreens(const Add& add)
{
    add(QStringLiteral("meetings.proposal_card"), [] { return createMeetingProposalGallery(); });
    add(QStringLiteral("meetings.proposal_guest"), [] { return createMeetingProposalGuestGallery(); });
    add(QStringLiteral("meetings.attendees"), [] { return createMeetingAttendeesGallery(); });
    add(QStringLiteral("gallery.scheduling"), [] { return createSchedulingGallery(); });
    add(QStringLiteral("meetings.lobby"), [] { return createMeetingLobbyGallery(false); });
    add(QStringLiteral("meetings.lobby.declined"), [] { return createMeetingLobbyGallery(true); });
    add(QStringLiteral("meetings.instant_dialog"), [] { return createInstantMeetingGallery(); });
    add(QStringLiteral("meetings.recording_pill"), [] { return createRecordingPillGallery(); });
    add(QStringLiteral("meetings.speaker_pills"), [] { return createSpeakerPillsGallery(); });
    add(QStringLiteral("meetings.live_transcript"), [] { return createLiveTranscriptGallery(true); });
    add(QStringLiteral("meetings.live_transcript_ended"), [] { return createLiveTranscriptGallery(false); });
    for (const char* look : {"picker", "finished", "notepad", "frame"}) {
        add(QStringLiteral("meetings.room.") + QString::fromLatin1(look),
            [look] { return std::make_unique<MeetingRoomGallery>(QString::fromLatin1(look)); });
    }
    add(QStringLiteral("meetings.capture_picker"), [] { return createMeetingCapturePickerGallery(); });
    add(QStringLiteral("meetings.record_choice"), [] { return createRecordingChoiceGallery(); });
    add(QStringLiteral("library.meetings"), [] { return createLibraryMeetingRowsGallery(); });
}

// The AI mode chip, the retry key and the agents' activity lines.
template <typename Add>
void addAgentTurnControlGalleries(const Add& add)
{
    for (const char* look : {"mode_chip", "retry", "activity"})
        add(QStringLiteral("chat.agent_turns.") + QString::fromLatin1(look),
            [look] { return std::make_unique<AgentTurnControlsGallery>(QString::fromLatin1(look)); });
}

} // namespace


namespace {

// The account pages of the settings and the profile page.
template <typename Add>
void addAccountGalleries(const Add& add)
{
    for (const char* look : {"account", "danger", "profile", "profile.narrow"}) {
        const QString shows = QString::fromLatin1(look);
        add(QStringLiteral("settings.") + shows, [shows] { return std::make_unique<AccountGallery>(shows); });
    }
}

// A room's visibility and updates default, and the "To" line of new chats.
template <typename Add>
void addRoomVisibilityGalleries(const Add& add)
{
    for (const char* look : {"settings", "earlier_work"})
        add(QStringLiteral("room_info.visibility.") + QString::fromLatin1(look),
            [look] { return std::make_unique<RoomVisibilityGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"to_line", "to_line.narrow"})
        add(QStringLiteral("chat.") + QString::fromLatin1(look),
            [look] { return std::make_unique<RoomVisibilityGallery>(QString::fromLatin1(look)); });
}

} // namespace

namespace share_link_galleries {

// The share-link page waiting, or failed with `sentence`, over a state container of its own.
std::unique_ptr<QWidget> createShareLinkGallery(const QString& sentence)
{
    auto page = std::make_unique<QWidget>();
    auto* state = new StateContainer(page.get());
    ShareLinkDeps deps;
    deps.hasSavedUser = [] { return true; };
    deps.resolve = [](QString) -> QCoro::Task<Json> {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return Json::object();
    };
    auto* screen = new ShareDeepLinkScreen(*state, QStringLiteral("tok-gallery"), [](const QString&) {}, deps, page.get());
    if (!sentence.isEmpty())
        screen->showError(sentence);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    return page;
}

template <typename Add>
void addShareLinkGalleries(const Add& add)
{
    const std::pair<const char*, QString> looks[] = {
        {"waiting", QString()},
        {"sign_in", QStringLiteral("Sign in to open this link")},
        {"offline", QStringLiteral("You are offline — reconnect to open this link")},
        {"timeout", QStringLiteral("Could not reach the server — try again")},
        {"failed", QStringLiteral("Could not open share link")},
        {"invalid", QStringLiteral("Invalid share link")},
        {"unsupported", QStringLiteral("Unsupported resource type: Task")},
        {"document", QStringLiteral("Could not open document")},
    };
    for (const auto& [look, sentence] : looks) {
        const QString text = sentence;
        add(QStringLiteral("links.share_link.") + QString::fromLatin1(look),
            [text] { return createShareLinkGallery(text); });
    }
}

} // namespace share_link_galleries

std::vector<GalleryScreen> galleryScreens()
{
    std::vector<GalleryScreen> out;
    const auto add = [&out](const QString& name, std::function<std::unique_ptr<QWidget>()> create) {
        out.push_back({name, std::move(create)});
    };
    for (const int width : {1440, 1100, 700})
        add(QStringLiteral("shell.main.") + QString::number(width), [width] { return createShellMainFixture(width); });
    add(QStringLiteral("chat.transcript"), [] { return std::make_unique<ChatTranscriptFixture>(1280); });
    add(QStringLiteral("chat.transcript.700"), [] { return std::make_unique<ChatTranscriptFixture>(700); });
    add(QStringLiteral("chat.transcript.editing"),
        [] { return std::make_unique<ChatTranscriptFixture>(1280, QStringLiteral("f3")); });
    add(QStringLiteral("chat.room"), [] { return std::make_unique<ChatRoomFixture>(1100); });
    add(QStringLiteral("chat.no_room"), [] { return std::make_unique<ChatRoomFixture>(1100, ChatRoomFixture::Shows::noRoom); });
    add(QStringLiteral("chat.selection_bar"),
        [] { return std::make_unique<ChatRoomFixture>(900, ChatRoomFixture::Shows::selection); });
    add(QStringLiteral("chat.access_preview"), [] { return createAccessPreviewGallery(); });
    add(QStringLiteral("chat.forward_picker"), [] { return std::make_unique<ChatForwardPickerGallery>(); });
    add(QStringLiteral("chat.calling_banner"),
        [] { return std::make_unique<ChatRoomFixture>(1100, ChatRoomFixture::Shows::ringingCall); });
    add(QStringLiteral("chat.room_meetings"),
        [] { return std::make_unique<ChatRoomFixture>(1100, ChatRoomFixture::Shows::meetings); });
    add(QStringLiteral("chat.live_meeting"),
        [] { return std::make_unique<ChatRoomFixture>(420, ChatRoomFixture::Shows::liveMeeting); });
    add(QStringLiteral("chat.node.pending"),
        [] { return std::make_unique<ChatRoomFixture>(420, ChatRoomFixture::Shows::pendingThread); });
    add(QStringLiteral("shell.splash"), [] { return std::make_unique<QuorvanSplashScreen>(); });
    add(QStringLiteral("gallery.people"), [] { return std::make_unique<PeopleGallery>(); });
    add(QStringLiteral("chat.content"), [] { return std::make_unique<ChatContentGallery>(); });
    add(QStringLiteral("chat.link_previews"), [] { return std::make_unique<LinkPreviewsGallery>(); });
    add(QStringLiteral("link_cards.internal"), [] { return std::make_unique<InternalLinkCardsGallery>(); });
    add(QStringLiteral("explore.feed"), [] { return std::make_unique<ExploreScreenGallery>(ExploreScreenGallery::Look::feed); });
    add(QStringLiteral("explore.drawer"),
        [] { return std::make_unique<ExploreScreenGallery>(ExploreScreenGallery::Look::drawer); });
    add(QStringLiteral("knowledge.comments_sheet"), [] { return std::make_unique<KnowledgeCommentsGallery>(); });
    add(QStringLiteral("knowledge.share_sheet"), [] { return std::make_unique<KnowledgeShareGallery>(); });
    add(QStringLiteral("knowledge.content_viewer"), [] { return std::make_unique<KnowledgeViewerGallery>(); });
    add(QStringLiteral("knowledge.book_sheet"), [] { return std::make_unique<KnowledgeBookSheetGallery>(); });
    add(QStringLiteral("knowledge.players"), [] { return std::make_unique<KnowledgePlayersGallery>(); });
    add(QStringLiteral("chat.link_card.x_post"), [] { return std::make_unique<LinkPreviewsGallery>(true); });
    add(QStringLiteral("chat.embed_cards"), [] { return std::make_unique<EmbedCardsGallery>(); });
    add(QStringLiteral("settings.embed_links"), [] { return std::make_unique<EmbedLinksGallery>(); });
    add(QStringLiteral("settings.embeds"), [] { return std::make_unique<EmbedsSectionGallery>(); });
    add(QStringLiteral("settings.embeds.editors"), [] { return std::make_unique<EmbedEditorsGallery>(); });
    add(QStringLiteral("chat.agent_replies"), [] { return std::make_unique<AgentRepliesGallery>(); });
    add(QStringLiteral("chat.agent_status"), [] { return std::make_unique<AgentStatusGallery>(); });
    add(QStringLiteral("chat.agent_reply.decisions"), [] { return std::make_unique<AgentDecisionsGallery>(); });
    add(QStringLiteral("chat.agent_reply.question_cards"), [] { return std::make_unique<QuestionCardsGallery>(); });
    add(QStringLiteral("chat.composer"), [] { return std::make_unique<ComposerGallery>(); });
    add(QStringLiteral("chat.composer_link_preview"), [] { return std::make_unique<ComposerLinkPreviewGallery>(); });
    add(QStringLiteral("chat.composer.atoms"), [] { return std::make_unique<ComposerAtomsGallery>(900); });
    add(QStringLiteral("chat.composer.atoms.600"), [] { return std::make_unique<ComposerAtomsGallery>(600); });
    add(QStringLiteral("chat.composer.mentions"), [] { return std::make_unique<ComposerMentionsGallery>(QString()); });
    add(QStringLiteral("chat.composer.mentions.query"),
        [] { return std::make_unique<ComposerMentionsGallery>(QStringLiteral("de")); });
    add(QStringLiteral("chat.composer.reply_bar"),
        [] { return std::make_unique<ComposerReplyGallery>(ComposerReplyGallery::Shows::replyBar); });
    add(QStringLiteral("chat.composer.start_thread"),
        [] { return std::make_unique<ComposerReplyGallery>(ComposerReplyGallery::Shows::startThread); });
    add(QStringLiteral("chat.composer.unreadable_links"),
        [] { return std::make_unique<ComposerReplyGallery>(ComposerReplyGallery::Shows::unreadableLinks); });
    add(QStringLiteral("chat.large_upload"), [] {
        return std::make_unique<ComposerAttachmentsGallery>(ComposerAttachmentsGallery::Shows::largeUpload);
    });
    add(QStringLiteral("chat.composer.audience_picker"), [] { return createComposerAudiencePickerGallery(); });
    add(QStringLiteral("chat.composer.audience_bar"), [] { return createComposerAudienceBarGallery(); });
    add(QStringLiteral("chat.composer.voice_bar"), [] { return createComposerVoiceBarGallery(); });
    add(QStringLiteral("chat.composer.dictation"), [] { return createComposerDictationGallery(); });
    add(QStringLiteral("chat.composer.attach_menu"),
        [] { return std::make_unique<ComposerPickersGallery>(ComposerPickersGallery::Shows::attachMenu); });
    add(QStringLiteral("chat.composer.link_dialog"),
        [] { return std::make_unique<ComposerKeysGallery>(ComposerKeysGallery::Shows::linkDialog); });
    add(QStringLiteral("chat.composer.link_dialog.error"),
        [] { return std::make_unique<ComposerKeysGallery>(ComposerKeysGallery::Shows::linkDialogError); });
    add(QStringLiteral("chat.composer.stop_keys"),
        [] { return std::make_unique<ComposerKeysGallery>(ComposerKeysGallery::Shows::stopKeys); });
    add(QStringLiteral("chat.composer.command_picker"),
        [] { return std::make_unique<ComposerKeysGallery>(ComposerKeysGallery::Shows::commandPicker); });
    add(QStringLiteral("chat.entity_picker"),
        [] { return std::make_unique<ComposerPickersGallery>(ComposerPickersGallery::Shows::entityPicker); });
    add(QStringLiteral("chat.entity_picker.failed"),
        [] { return std::make_unique<ComposerPickersGallery>(ComposerPickersGallery::Shows::entityPickerFailed); });
    add(QStringLiteral("chat.message_edit"),
        [] { return std::make_unique<ComposerPickersGallery>(ComposerPickersGallery::Shows::editField); });
    add(QStringLiteral("chat.reactions"),
        [] { return std::make_unique<ReactionsGallery>(ReactionsGallery::Shows::controls); });
    add(QStringLiteral("chat.reactions.extra_picker"),
        [] { return std::make_unique<ReactionsGallery>(ReactionsGallery::Shows::extraPicker); });
    add(QStringLiteral("chat.camera"),
        [] { return std::make_unique<ComposerAttachmentsGallery>(ComposerAttachmentsGallery::Shows::camera); });
    add(QStringLiteral("chat.camera.preview"),
        [] { return std::make_unique<ComposerAttachmentsGallery>(ComposerAttachmentsGallery::Shows::cameraPreview); });
    add(QStringLiteral("chat.room_rows"), [] { return createChatRoomRowsGallery(); });
    add(QStringLiteral("chat.sidebar"), [] { return std::make_unique<ChatsSidebarFixture>(false); });
    add(QStringLiteral("chat.sidebar.empty"), [] { return std::make_unique<ChatsSidebarFixture>(true); });
    add(QStringLiteral("chat.sidebar.draft"), [] {
        ChatsSidebarFixtureLens lens;
        lens.draft = true;
        return std::make_unique<ChatsSidebarFixture>(false, lens);
    });
    add(QStringLiteral("chat.page.narrow"), [] { return std::make_unique<ChatNarrowPageFixture>(); });
    add(QStringLiteral("chat.sidebar.mail"),
        [] { return std::make_unique<ChatsSidebarFixture>(false, ChatsSidebarFixtureLens{ChatListLens::mail}); });
    add(QStringLiteral("chat.sidebar.inbox"), [] {
        return std::make_unique<ChatsSidebarFixture>(
            false, ChatsSidebarFixtureLens{ChatListLens::inbox, true, ChatListFilter::unread});
    });
    add(QStringLiteral("chat.sidebar.updates"), [] {
        return std::make_unique<ChatsSidebarFixture>(false, ChatsSidebarFixtureLens{ChatListLens::updates, true});
    });
    add(QStringLiteral("chat.sidebar.archived"),
        [] { return std::make_unique<ChatsSidebarFixture>(false, ChatsSidebarFixtureLens{ChatListLens::archived}); });
    add(QStringLiteral("chat.files"), [] { return createChatFilesGallery(); });
    add(QStringLiteral("chat.audio"), [] { return createChatAudioGallery(); });
    add(QStringLiteral("chat.polls"), [] { return createChatPollsGallery(); });
    add(QStringLiteral("chat.create_poll"), [] { return createChatCreatePollGallery(); });
    add(QStringLiteral("chat.question_fields"), [] { return createChatQuestionFieldsGallery(); });
    add(QStringLiteral("chat.images"), [] { return std::make_unique<ChatImageGallery>(); });
    add(QStringLiteral("chat.videos"), [] { return std::make_unique<ChatVideoGallery>(); });
    add(QStringLiteral("capture.recording_pill"),
        [] { return std::make_unique<ScreenRecordingGallery>(ScreenRecordingGallery::Shows::pills); });
    add(QStringLiteral("capture.engine_card"),
        [] { return std::make_unique<ScreenRecordingGallery>(ScreenRecordingGallery::Shows::captureCard); });
    add(QStringLiteral("capture.display_picker"),
        [] { return std::make_unique<ScreenRecordingGallery>(ScreenRecordingGallery::Shows::displayPicker); });
    add(QStringLiteral("settings.country_picker"),
        [] { return std::make_unique<ScreenRecordingGallery>(ScreenRecordingGallery::Shows::countrySheet); });
    add(QStringLiteral("chat.media_viewer"), [] { return createMediaViewerGallery(); });
    add(QStringLiteral("chat.album_viewer"), [] { return createAlbumViewerGallery(false); });
    add(QStringLiteral("chat.album_viewer.selecting"), [] { return createAlbumViewerGallery(true); });
    add(QStringLiteral("chat.media_editor"), [] { return createMediaEditorGallery(); });
    add(QStringLiteral("chat.image_crop"), [] { return createImageCropGallery(); });
    add(QStringLiteral("chat.media_preview"), [] { return createMediaPreviewGallery(); });
    add(QStringLiteral("chat.media_preview.empty"), [] { return createMediaPreviewGallery(true); });
    add(QStringLiteral("chat.media_preview.emoji"), [] { return createMediaPreviewEmojiGallery(); });
    add(QStringLiteral("chat.media_info"), [] { return createGalleryInfoSheet(); });
    add(QStringLiteral("chat.release_cards"), [] { return createReleaseCardsGallery(QStringLiteral("cards")); });
    add(QStringLiteral("chat.release_details"), [] { return createReleaseCardsGallery(QStringLiteral("details")); });
    add(QStringLiteral("chat.thread_rows"), [] { return createThreadRowsGallery(); });
    add(QStringLiteral("chat.thread_list_rows"), [] { return std::make_unique<ThreadListRowsGallery>(); });
    add(QStringLiteral("contacts.requests"),
        [] { return std::make_unique<ContactsGallery>(ContactsGallery::Shows::requests); });
    add(QStringLiteral("contacts.request_panel"),
        [] { return std::make_unique<ContactsGallery>(ContactsGallery::Shows::requestPanel); });
    add(QStringLiteral("settings.blocked_people"),
        [] { return std::make_unique<ContactsGallery>(ContactsGallery::Shows::blockedPeople); });
    add(QStringLiteral("contacts.profile.full"),
        [] { return std::make_unique<ProfileGallery>(ProfileGallery::Shows::profileFull); });
    add(QStringLiteral("contacts.profile.basic"),
        [] { return std::make_unique<ProfileGallery>(ProfileGallery::Shows::profileBasic); });
    add(QStringLiteral("contacts.contact_sheet"),
        [] { return std::make_unique<ProfileGallery>(ProfileGallery::Shows::contactSheet); });
    add(QStringLiteral("gallery.controls"), [] { return std::make_unique<ControlsGallery>(); });
    add(QStringLiteral("task-follow"), [] { return std::make_unique<TaskFollowGallery>(); });
    add(QStringLiteral("task-bulk"), [] { return std::make_unique<TaskBulkGallery>(); });
    add(QStringLiteral("task-surface"), [] { return std::make_unique<TaskSurfaceGallery>(); });
    add(QStringLiteral("tasks-graph"),
        [] { return std::make_unique<TasksGraphGallery>(TasksGraphGalleryLook::overview); });
    add(QStringLiteral("tasks-graph.focused"),
        [] { return std::make_unique<TasksGraphGallery>(TasksGraphGalleryLook::focused); });
    add(QStringLiteral("gallery.motion"), [] { return std::make_unique<MotionGallery>(); });
    add(QStringLiteral("gallery.tabs"), [] { return std::make_unique<TabsGallery>(); });
    add(QStringLiteral("gallery.chips"), [] { return std::make_unique<ChipsGallery>(); });
    add(QStringLiteral("gallery.wallet-ledger"), [] { return std::make_unique<WalletLedgerGallery>(); });
    add(QStringLiteral("wallet.reward_popup"), [] { return std::make_unique<RewardPopupGallery>(); });
    add(QStringLiteral("wallet.portfolio"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::portfolio); });
    add(QStringLiteral("wallet.transfer"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::transfer); });
    add(QStringLiteral("wallet.token_settings"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::tokenSettings); });
    add(QStringLiteral("wallet.screen"), [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::screen); });
    add(QStringLiteral("wallet.award"), [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::award); });
    add(QStringLiteral("wallet.my_week"), [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::myWeek); });
    add(QStringLiteral("wallet.team_week"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::teamWeek); });
    add(QStringLiteral("wallet.activity"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::activity); });
    add(QStringLiteral("wallet.tracked_lines"),
        [] { return std::make_unique<WalletViewsGallery>(WalletViewsGallery::Shows::trackedLines); });
    add(QStringLiteral("gallery.document_editor"), [] { return std::make_unique<DocumentEditorGallery>(); });
    add(QStringLiteral("document_editor.page"), [] { return std::make_unique<DocumentPageGallery>(); });
    add(QStringLiteral("document_editor.comment_composer"), [] { return std::make_unique<CommentComposerGallery>(); });
    add(QStringLiteral("document_editor.header_parts"), [] { return std::make_unique<DocumentHeaderPartsGallery>(); });
    add(QStringLiteral("document_editor.page_bars"), [] { return std::make_unique<DocumentPageBarsGallery>(); });
    add(QStringLiteral("document_editor.page.draft"),
        [] { return std::make_unique<DocumentPageGallery>(DocumentPageGalleryLook::draft); });
    add(QStringLiteral("document_editor.page.previewed"),
        [] { return std::make_unique<DocumentPageGallery>(DocumentPageGalleryLook::previewed); });
    add(QStringLiteral("document_editor.page.history_docked"),
        [] { return std::make_unique<DocumentPageGallery>(DocumentPageGalleryLook::historyDocked); });
    add(QStringLiteral("document_editor.page.history_over"),
        [] { return std::make_unique<DocumentPageGallery>(DocumentPageGalleryLook::historyOver); });
    add(QStringLiteral("document_editor.page.embedded"),
        [] { return std::make_unique<DocumentPageGallery>(DocumentPageGalleryLook::embedded); });
    add(QStringLiteral("document_editor.child_rows"), [] { return std::make_unique<DocChildRowsGallery>(); });
    add(QStringLiteral("document_editor.task_detection"), [] { return std::make_unique<TaskDetectionGallery>(); });
    add(QStringLiteral("document_editor.claude_session"), [] { return std::make_unique<ClaudeSessionPanelGallery>(); });
    add(QStringLiteral("documents.pdf"), [] { return createDocumentViewersGallery(DocumentViewersLook::pdf); });
    add(QStringLiteral("documents.pdf.find"), [] { return createDocumentViewersGallery(DocumentViewersLook::pdfFind); });
    add(QStringLiteral("documents.pdf.go_to"), [] { return createDocumentViewersGallery(DocumentViewersLook::pdfGoTo); });
    add(QStringLiteral("documents.pdf.offline"),
        [] { return createDocumentViewersGallery(DocumentViewersLook::pdfOffline); });
    add(QStringLiteral("documents.pdf.expired"),
        [] { return createDocumentViewersGallery(DocumentViewersLook::pdfExpired); });
    add(QStringLiteral("documents.unavailable"),
        [] { return createDocumentViewersGallery(DocumentViewersLook::unavailable); });
    add(QStringLiteral("documents.import"),
        [] { return std::make_unique<DocumentImportGallery>(DocumentImportLook::link); });
    add(QStringLiteral("documents.import.upload"),
        [] { return std::make_unique<DocumentImportGallery>(DocumentImportLook::upload); });
    add(QStringLiteral("documents.task_section"),
        [] { return std::make_unique<DocumentAttachGallery>(DocumentAttachLook::taskSection); });
    add(QStringLiteral("documents.add_to_document"),
        [] { return std::make_unique<DocumentAttachGallery>(DocumentAttachLook::addToDocument); });
    add(QStringLiteral("documents.viewer.office"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::office); });
    add(QStringLiteral("documents.viewer.office_offline"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::officeOffline); });
    add(QStringLiteral("documents.viewer.file_card"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::fileCard); });
    add(QStringLiteral("documents.viewer.imported_error"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::importedError); });
    add(QStringLiteral("documents.viewer.linked_error"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::linkedError); });
    add(QStringLiteral("documents.viewer.no_link"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::noLink); });
    add(QStringLiteral("documents.viewer.linked"),
        [] { return std::make_unique<DocumentViewerGallery>(DocumentViewerGalleryLook::linkedPage); });
    add(QStringLiteral("gallery.entity_cards"), [] { return std::make_unique<EntityCardsGallery>(); });
    add(QStringLiteral("gallery.cycles"), [] { return std::make_unique<CyclesGallery>(); });
    add(QStringLiteral("gallery.time"), [] { return std::make_unique<TimeTrackingGallery>(); });
    add(QStringLiteral("gallery.never_track"), [] { return std::make_unique<NeverTrackGallery>(); });
    add(QStringLiteral("gallery.never_track.first_run"), [] { return std::make_unique<NeverTrackFirstRunGallery>(); });
    add(QStringLiteral("gallery.tracker_block"), [] { return std::make_unique<TrackerBlockGallery>(); });
    for (const auto& [name, look] : std::initializer_list<std::pair<const char*, TaskTimeSectionLook>>{
             {"task.time.running", TaskTimeSectionLook::running},
             {"task.time.paused", TaskTimeSectionLook::paused},
             {"task.time.teammate", TaskTimeSectionLook::teammate},
             {"task.time.log_form", TaskTimeSectionLook::logForm},
             {"task.time.empty", TaskTimeSectionLook::empty},
             {"task.time.earnings_capped", TaskTimeSectionLook::earningsCapped},
             {"task.time.narrow", TaskTimeSectionLook::narrow},
             {"task.time.wide", TaskTimeSectionLook::wide}}) {
        const TaskTimeSectionLook shown = look;
        add(QString::fromLatin1(name), [shown] { return std::make_unique<TaskTimeSectionGallery>(shown); });
    }
    add(QStringLiteral("task-controls"), [] { return std::make_unique<TaskControlsGallery>(); });
    add(QStringLiteral("task-rows"), [] { return std::make_unique<TaskRowsGallery>(); });
    add(QStringLiteral("task-sections"), [] { return std::make_unique<TaskSectionsGallery>(); });
    add(QStringLiteral("task-editor-sections"),
        [] { return std::make_unique<TaskEditorSectionsGallery>(TaskEditorSectionsLook::subtasks); });
    add(QStringLiteral("task-editor-sections.work"),
        [] { return std::make_unique<TaskEditorSectionsGallery>(TaskEditorSectionsLook::work); });
    add(QStringLiteral("task-editor-sections.rewards"),
        [] { return std::make_unique<TaskEditorSectionsGallery>(TaskEditorSectionsLook::rewards); });
    add(QStringLiteral("task-editor-sections.team"),
        [] { return std::make_unique<TaskEditorSectionsGallery>(TaskEditorSectionsLook::team); });
    add(QStringLiteral("task-editor-sections.threads"),
        [] { return std::make_unique<TaskEditorSectionsGallery>(TaskEditorSectionsLook::threads); });
    add(QStringLiteral("task-duplicates"), [] { return std::make_unique<TaskDuplicatesGallery>(); });
    add(QStringLiteral("task-invite"), [] { return std::make_unique<TaskInviteGallery>(TaskInviteLook::members); });
    add(QStringLiteral("task-invite.email"), [] { return std::make_unique<TaskInviteGallery>(TaskInviteLook::email); });
    add(QStringLiteral("task-invite.denied"),
        [] { return std::make_unique<TaskInviteGallery>(TaskInviteLook::denied); });
    add(QStringLiteral("task-link-picker"), [] { return std::make_unique<TaskLinkPickerGallery>(); });
    add(QStringLiteral("task-blockers"), [] { return std::make_unique<BlockersGallery>(BlockersGalleryLook::section); });
    add(QStringLiteral("task-blockers.narrow"),
        [] { return std::make_unique<BlockersGallery>(BlockersGalleryLook::narrow); });
    add(QStringLiteral("task-overview"), [] { return std::make_unique<BlockersGallery>(BlockersGalleryLook::overview); });
    add(QStringLiteral("task-properties"), [] { return std::make_unique<TaskPropertiesGallery>(); });
    add(QStringLiteral("task-due-date"), [] {
        // The due-date dialog's body, on the panel surface it is shown on.
        auto host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("task-due-date-gallery"));
        host->setAutoFillBackground(true);
        QPalette surface = host->palette();
        surface.setColor(QPalette::Window, currentTokens().colors.modalBackground);
        host->setPalette(surface);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(new TaskDueDatePanel(std::nullopt, QDate(2026, 12, 29)));
        column->addStretch(1);
        host->resize(420, 420);
        return host;
    });
    add(QStringLiteral("task-list"), [] { return std::make_unique<TaskListGallery>(TaskListGalleryLook::grouped); });
    add(QStringLiteral("task-list.selection"),
        [] { return std::make_unique<TaskListGallery>(TaskListGalleryLook::selection); });
    add(QStringLiteral("task-list.narrow"), [] { return std::make_unique<TaskListGallery>(TaskListGalleryLook::narrow); });
    add(QStringLiteral("task-list.trash"), [] { return std::make_unique<TaskListGallery>(TaskListGalleryLook::trash); });
    add(QStringLiteral("task-list.dragging"),
        [] { return std::make_unique<TaskListGallery>(TaskListGalleryLook::dragging); });
    add(QStringLiteral("task-board"), [] { return std::make_unique<TaskBoardGallery>(TaskBoardGalleryLook::status); });
    add(QStringLiteral("task-board.priority"),
        [] { return std::make_unique<TaskBoardGallery>(TaskBoardGalleryLook::priority); });
    add(QStringLiteral("task-board.cards"), [] { return std::make_unique<TaskBoardGallery>(TaskBoardGalleryLook::cards); });
    add(QStringLiteral("task-board.trash"), [] { return std::make_unique<TaskBoardGallery>(TaskBoardGalleryLook::trash); });
    add(QStringLiteral("goals.list"), [] { return std::make_unique<GoalsGallery>(GoalsGalleryLook::list); });
    add(QStringLiteral("goals.list-narrow"), [] { return std::make_unique<GoalsGallery>(GoalsGalleryLook::narrow); });
    add(QStringLiteral("goals.list-empty"), [] { return std::make_unique<GoalsGallery>(GoalsGalleryLook::empty); });
    add(QStringLiteral("goals.rows"), [] { return std::make_unique<GoalsGallery>(GoalsGalleryLook::rows); });
    add(QStringLiteral("goals.proposals"), [] { return std::make_unique<GoalsGallery>(GoalsGalleryLook::proposals); });
    add(QStringLiteral("goals.summary"), [] { return std::make_unique<GoalPartsGallery>(GoalPartsGalleryLook::summary); });
    add(QStringLiteral("goals.summary-empty"),
        [] { return std::make_unique<GoalPartsGallery>(GoalPartsGalleryLook::summaryEmpty); });
    add(QStringLiteral("goals.banners"), [] { return std::make_unique<GoalPartsGallery>(GoalPartsGalleryLook::banners); });
    add(QStringLiteral("goals.overview"), [] { return std::make_unique<GoalPartsGallery>(GoalPartsGalleryLook::overview); });
    add(QStringLiteral("stage-board"), [] { return std::make_unique<StageBoardGallery>(StageBoardGalleryLook::paged); });
    add(QStringLiteral("stage-board.narrow"),
        [] { return std::make_unique<StageBoardGallery>(StageBoardGalleryLook::narrow); });
    add(QStringLiteral("stage-board.release"),
        [] { return std::make_unique<StageBoardGallery>(StageBoardGalleryLook::release); });
    add(QStringLiteral("stage-activity"),
        [] { return std::make_unique<StageBoardGallery>(StageBoardGalleryLook::activity); });
    add(QStringLiteral("cycles.lens"), [] { return std::make_unique<CyclesLensGallery>(CyclesLensGalleryLook::list); });
    add(QStringLiteral("cycles.lens-off"), [] { return std::make_unique<CyclesLensGallery>(CyclesLensGalleryLook::empty); });
    add(QStringLiteral("cycles.detail"), [] { return std::make_unique<CyclesLensGallery>(CyclesLensGalleryLook::detail); });
    add(QStringLiteral("cycles.settings"), [] { return std::make_unique<CyclesLensGallery>(CyclesLensGalleryLook::settings); });
    add(QStringLiteral("cycles.burndown"), [] { return std::make_unique<CyclesLensGallery>(CyclesLensGalleryLook::burndown); });
    add(QStringLiteral("computers.terminal_view"), [] { return makeTerminalViewGallery(); });
    add(QStringLiteral("computers.recording_player"),
        [] { return makeTerminalPanesGallery(TerminalPanesGalleryLook::player); });
    add(QStringLiteral("computers.files"), [] { return makeTerminalPanesGallery(TerminalPanesGalleryLook::filesFolder); });
    add(QStringLiteral("computers.files.text"), [] { return makeTerminalPanesGallery(TerminalPanesGalleryLook::filesText); });
    add(QStringLiteral("computers.changes"), [] { return makeTerminalPanesGallery(TerminalPanesGalleryLook::changes); });
    add(QStringLiteral("computers.viewer"), [] { return makeExecutionViewerGallery(ExecutionViewerGalleryLook::live); });
    add(QStringLiteral("computers.viewer.find"), [] { return makeExecutionViewerGallery(ExecutionViewerGalleryLook::find); });
    add(QStringLiteral("computers.viewer.pinned"), [] { return makeExecutionViewerGallery(ExecutionViewerGalleryLook::pinned); });
    add(QStringLiteral("computers.viewer.replay"), [] { return makeExecutionViewerGallery(ExecutionViewerGalleryLook::replay); });
    add(QStringLiteral("computers.viewer.elsewhere"), [] { return makeExecutionViewerGallery(ExecutionViewerGalleryLook::elsewhere); });
    for (const char* look : {"section", "starting", "work_in", "capacity", "overview"})
        add(QStringLiteral("computers.task_terminals.") + QString::fromLatin1(look),
            [look] { return std::make_unique<TaskTerminalsGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("tasks.page"), [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::wide); });
    add(QStringLiteral("tasks.page.narrow"),
        [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::narrow); });
    add(QStringLiteral("tasks.page.notfound"),
        [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::notFound); });
    add(QStringLiteral("tasks.page.draft"), [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::draft); });
    add(QStringLiteral("tasks.page.trashed"),
        [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::trashed); });
    add(QStringLiteral("tasks.page.history"),
        [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::history); });
    add(QStringLiteral("tasks.page.version"),
        [] { return std::make_unique<TaskEditorGallery>(TaskEditorGalleryLook::version); });
    add(QStringLiteral("tasks.page.linked"),
        [] { return std::make_unique<TaskLinkedPageGallery>(TaskLinkedPageGalleryLook::column); });
    add(QStringLiteral("tasks.page.linked.item"),
        [] { return std::make_unique<TaskLinkedPageGallery>(TaskLinkedPageGalleryLook::item); });
    add(QStringLiteral("drafts.banner"), [] { return makeEntityDraftBannerGallery(); });
    add(QStringLiteral("tasks.shell"), [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::list); });
    add(QStringLiteral("tasks.shell.selection"),
        [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::selection); });
    add(QStringLiteral("tasks.shell.task"), [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::task); });
    add(QStringLiteral("tasks.shell.navigator"),
        [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::navigator); });
    add(QStringLiteral("tasks.shell.narrow"),
        [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::narrow); });
    add(QStringLiteral("tasks.shell.trash"), [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::trash); });
    add(QStringLiteral("tasks.shell.filters"),
        [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::filters); });
    add(QStringLiteral("tasks.shell.filters.sheet"),
        [] { return std::make_unique<TasksShellGallery>(TasksShellGalleryLook::filtersSheet); });
    add(QStringLiteral("gallery.panels"), [] { return std::make_unique<PanelsGallery>(); });
    add(QStringLiteral("gallery.menus"), [] { return std::make_unique<MenusGallery>(); });
    add(QStringLiteral("gallery.sharing"), [] { return std::make_unique<SharingGallery>(); });
    add(QStringLiteral("people_search.rows"), [] { return std::make_unique<PeopleSearchGallery>(QStringLiteral("rows")); });
    add(QStringLiteral("people_search.results"), [] { return std::make_unique<PeopleSearchGallery>(QStringLiteral("results")); });
    add(QStringLiteral("people_search.picker.wide"), [] { return std::make_unique<PeoplePickerGallery>(false); });
    add(QStringLiteral("people_search.picker.narrow"), [] { return std::make_unique<PeoplePickerGallery>(true); });
    add(QStringLiteral("mail.controls"), [] { return std::make_unique<MailControlsGallery>(); });
    add(QStringLiteral("more_apps"), [] { return std::make_unique<MailGallery>(QStringLiteral("more_apps")); });
    for (const char* look : {"addresses", "hosted", "gmail"}) {
        const QString id = QString::fromLatin1(look);
        add(QStringLiteral("mail.") + id, [id] { return std::make_unique<MailGallery>(id); });
    }
    add(QStringLiteral("sharing.chip.wide"), [] { return std::make_unique<ShareChipGallery>(false); });
    add(QStringLiteral("sharing.chip.narrow"), [] { return std::make_unique<ShareChipGallery>(true); });
    for (const char* look : {"hits", "error", "failed", "searching", "none", "empty"}) {
        const QString id = QString::fromLatin1(look);
        add(QStringLiteral("search.overlay.") + id, [id] { return std::make_unique<SearchOverlayGallery>(id); });
    }
    add(QStringLiteral("search.field.wide"), [] { return std::make_unique<SearchFieldGallery>(false); });
    add(QStringLiteral("search.field.narrow"), [] { return std::make_unique<SearchFieldGallery>(true); });
    add(QStringLiteral("sharing.audience_menu.wide"), [] { return std::make_unique<ShareChipGallery>(false, true); });
    add(QStringLiteral("sharing.audience_menu.narrow"), [] { return std::make_unique<ShareChipGallery>(true, true); });
    for (const char* look : {"tiles", "add", "above"}) {
        const QString id = QString::fromLatin1(look);
        add(QStringLiteral("access.") + id, [id] { return std::make_unique<AccessGallery>(id); });
    }
    for (const char* look : {"sheet.card", "sheet.add", "sheet.above", "card", "roster", "locked", "footer"}) {
        const QString id = QString::fromLatin1(look);
        add(QStringLiteral("access.") + id, [id] { return std::make_unique<AccessPanelGallery>(id); });
    }
    add(QStringLiteral("chat.header"), [] { return std::make_unique<ChatHeaderGallery>(); });
    add(QStringLiteral("chat.pinned_bar"),
        [] { return std::make_unique<PinnedMessagesGallery>(PinnedMessagesGallery::Shows::bar); });
    add(QStringLiteral("chat.pinned_panel"),
        [] { return std::make_unique<PinnedMessagesGallery>(PinnedMessagesGallery::Shows::panel); });
    add(QStringLiteral("chat.drop_overlay"), [] { return createChatDropGallery(); });
    add(QStringLiteral("chat.message_options"), [] { return createMessageOptionsGallery(); });
    add(QStringLiteral("chat.message_hover_bar"), [] { return createMessageHoverGallery(false); });
    add(QStringLiteral("chat.message_hover_menu"), [] { return createMessageHoverGallery(true); });
    add(QStringLiteral("chat.message_image_more"), [] { return createMessageImageMoreGallery(); });
    add(QStringLiteral("chat.reactions_sheet"), [] { return createReactionsSheetGallery(); });
    add(QStringLiteral("chat.message_info_sheet"), [] { return createMessageInfoGallery(false); });
    add(QStringLiteral("chat.message_info_sheet.failed"), [] { return createMessageInfoGallery(true); });
    add(QStringLiteral("chat.threads_directory"), [] { return createThreadsDirectoryGallery(); });
    for (const char* look : {"directory", "thread"}) {
        const QString id = QString::fromLatin1(look);
        add(QStringLiteral("chat.room_side.") + id, [id] { return std::make_unique<ChatRoomSideFixture>(id); });
    }
    add(QStringLiteral("chat.link_screen.offline"), [] { return createChatLinkOfflineGallery(); });
    add(QStringLiteral("chat.rail"), [] { return createChatRailGallery(); });
    add(QStringLiteral("room_info.suggested"), [] { return std::make_unique<RoomInfoGallery>(); });
    add(QStringLiteral("room_info.audience"), [] { return std::make_unique<RoomAudienceGallery>(); });
    for (const char* look : {"panel", "room_strip", "picker", "picker.narrow"})
        add(QStringLiteral("processes.") + QString::fromLatin1(look),
            [look] { return std::make_unique<ProcessesGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"sheet.new", "sheet.edit", "sheet.template", "sheet.activity", "alert_url"})
        add(QStringLiteral("automations.") + QString::fromLatin1(look),
            [look] { return std::make_unique<AutomationsGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("qa_evidence.grouped"), [] { return std::make_unique<QaEvidenceGalleryScreen>(true); });
    add(QStringLiteral("qa_evidence.strip"), [] { return std::make_unique<QaEvidenceGalleryScreen>(false); });
    add(QStringLiteral("shell.three_panel"), [] { return std::make_unique<ThreePanelFixture>(); });
    add(QStringLiteral("shell.phone"), [] { return std::make_unique<PhoneFixture>(); });
    for (const bool narrow : {false, true}) {
        const QString form = narrow ? QStringLiteral("narrow") : QStringLiteral("wide");
        add(QStringLiteral("feedback.") + form, [narrow] { return std::make_unique<FeedbackFixture>(narrow, false); });
        add(QStringLiteral("feedback.") + form + QStringLiteral(".screenshot"),
            [narrow] { return std::make_unique<FeedbackFixture>(narrow, true); });
    }
    add(QStringLiteral("update.required"), [] {
        return std::make_unique<UpdateRequiredScreen>(
            [](std::optional<QString>) -> QCoro::Task<bool> { co_return false; },
            []() -> QCoro::Task<void> { co_return; });
    });
    for (const char* look : {"loading", "invalid", "sign_in", "answer", "expired", "responded", "wrong_account"}) {
        const QString id = QStringLiteral("link.") + QString::fromLatin1(look);
        add(QStringLiteral("teams.invite_") + id, [id] { return std::make_unique<TeamsGallery>(id); });
    }
    add(QStringLiteral("teams.invite_link.answer.narrow"),
        [] { return std::make_unique<TeamsGallery>(QStringLiteral("link.answer"), true); });
    add(QStringLiteral("teams.received_invite"), [] { return std::make_unique<TeamsGallery>(QStringLiteral("received")); });
    add(QStringLiteral("teams.invite_member.wide"), [] { return std::make_unique<TeamsGallery>(QStringLiteral("member")); });
    add(QStringLiteral("teams.invite_member.narrow"),
        [] { return std::make_unique<TeamsGallery>(QStringLiteral("member"), true); });
    for (const char* step : {"basics", "mission", "invite"}) {
        const QString id = QStringLiteral("wizard.") + QString::fromLatin1(step);
        add(QStringLiteral("teams.") + id, [id] { return std::make_unique<TeamsGallery>(id); });
    }
    add(QStringLiteral("teams.share_history_panel"), [] { return std::make_unique<TeamsGallery>(QStringLiteral("history")); });
    for (const char* look : {"invites", "invites.empty", "skills"})
        add(QStringLiteral("teams.people_") + QString::fromLatin1(look), [look] { return std::make_unique<TeamPeopleGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("settings.wide"), [] { return std::make_unique<SettingsFixture>(false); });
    add(QStringLiteral("settings.narrow"), [] { return std::make_unique<SettingsFixture>(true); });
    add(QStringLiteral("settings.server.admin"), [] { return std::make_unique<ServerGallery>(true); });
    add(QStringLiteral("settings.server.not_admin"), [] { return std::make_unique<ServerGallery>(false); });
    for (const char* tab : {"overview", "runs", "limits"})
        add(QStringLiteral("settings.wendo_monitor.") + QString::fromLatin1(tab),
            [tab] { return std::make_unique<WendoMonitorGallery>(QString::fromLatin1(tab)); });
    add(QStringLiteral("settings.workspace_ai_limit"), [] { return std::make_unique<WorkspaceAiLimitGallery>(); });
    for (const char* look : {"list", "empty", "failures", "error"})
        add(QStringLiteral("settings.transcript_words.") + QString::fromLatin1(look),
            [look] { return std::make_unique<TranscriptWordsGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"server.provision", "server.card", "modules", "access"})
        add(QStringLiteral("settings.workspace_") + QString::fromLatin1(look),
            [look] { return std::make_unique<WorkspaceSettingsGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"data", "empty", "error", "mode"})
        add(QStringLiteral("settings.ai_usage.") + QString::fromLatin1(look),
            [look] { return std::make_unique<AiUsageGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"list", "search", "saving", "failed", "panel"})
        add(QStringLiteral("settings.ai_effort.") + QString::fromLatin1(look),
            [look] { return std::make_unique<AiEffortGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"sending", "sent", "checking", "awarded", "explained"})
        add(QStringLiteral("chat.share_moment.") + QString::fromLatin1(look),
            [look] { return std::make_unique<ShareMomentGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("auth.sign_in"), [] { return makeAuthScreenPreview(QStringLiteral("sign_in")); });
    add(QStringLiteral("auth.sign_in.sign_up"), [] { return makeAuthScreenPreview(QStringLiteral("sign_up")); });
    add(QStringLiteral("auth.sign_in.errors"), [] { return makeAuthScreenPreview(QStringLiteral("errors")); });
    add(QStringLiteral("auth.post_login_sync"), [] { return makePostLoginSyncPreview(QStringLiteral("syncing")); });
    add(QStringLiteral("onboarding.chat"), [] { return makeOnboardingScreenPreview(false); });
    add(QStringLiteral("onboarding.chat.stacked"), [] { return makeOnboardingScreenPreview(true); });
    add(QStringLiteral("auth.post_login_sync.failed"), [] { return makePostLoginSyncPreview(QStringLiteral("failed")); });
    for (const char* look : {"section", "enroll", "needs_input"})
        add(QStringLiteral("settings.computers.") + QString::fromLatin1(look),
            [look] { return std::make_unique<ComputersGallery>(QString::fromLatin1(look)); });
    // One sheet per theme pack, at the brightness the screenshot asks for.
    for (const char* look : {"customize", "phone_numbers", "add_phone", "memory", "chat_storage", "imports"})
        add(QStringLiteral("settings.") + QString::fromLatin1(look),
            [look] { return std::make_unique<PersonalSettingsGallery>(QString::fromLatin1(look)); });
    for (const char* pack : {"modern", "game_of_life", "degen"}) {
        const QString id = QString::fromLatin1(pack);
        add(QStringLiteral("theme.token_sheet.") + id, [id] { return std::make_unique<TokenSheet>(id); });
    }
    add(QStringLiteral("chat.picker_dialog"), [] { return std::make_unique<ChatPickerGallery>(); });
    add(QStringLiteral("chat.share_composer_bar"), [] { return std::make_unique<ChatPickerGallery>(true); });
    for (const char* look : {"messages", "new_thread", "thread"})
        add(QStringLiteral("chat.move_panel.") + QString::fromLatin1(look),
            [look] { return std::make_unique<MovePanelsGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"siblings", "groups", "long", "none"})
        add(QStringLiteral("teams.move_to_group.") + QString::fromLatin1(look),
            [look] { return std::make_unique<MoveToGroupGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"page.lead", "page.member", "page.failed_remove", "groups", "tree"}) {
        const QString name = QString::fromLatin1(look);
        add(QStringLiteral("teams.groups.") + name, [name] { return std::make_unique<TeamGroupsGallery>(name); });
        add(QStringLiteral("teams.groups.") + name + QStringLiteral(".narrow"),
            [name] { return std::make_unique<TeamGroupsGallery>(name, true); });
    }
    for (const char* look : {"wide", "narrow", "filtered", "empty"}) {
        const QString name = QString::fromLatin1(look);
        add(QStringLiteral("teams.people.") + name, [name] { return std::make_unique<PeopleDirectoryGallery>(name); });
    }
    addAccountGalleries(add);
    addRoomVisibilityGalleries(add);
    add(QStringLiteral("gallery.assistant_avatars"), [] { return makeAssistantAvatarsGallery(); });
    for (const char* shows : {"page", "key_form", "one_time_key", "skills"}) {
        const QString name = QString::fromLatin1(shows);
        add(QStringLiteral("gallery.agents_settings.") + name, [name] { return std::make_unique<AgentsSettingsGallery>(name); });
    }
    add(QStringLiteral("chat.room_info.group"), [] { return std::make_unique<RoomInfoPanelGallery>(false); });
    add(QStringLiteral("chat.room_info.direct"), [] { return std::make_unique<RoomInfoPanelGallery>(true); });
    for (const char* look : {"saved", "saving", "failed"})
        add(QStringLiteral("room_info.assistant_home.") + QString::fromLatin1(look),
            [look] { return std::make_unique<AssistantHomeGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"media", "links", "docs", "media_failed", "starred", "groups"})
        add(QStringLiteral("room_info.shared.") + QString::fromLatin1(look),
            [look] { return std::make_unique<RoomSharedItemsGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"default", "invalid", "refused"})
        add(QStringLiteral("room_info.form_editor.") + QString::fromLatin1(look),
            [look] { return std::make_unique<WaysInFormEditorGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"following", "private"})
        add(QStringLiteral("chat.thread_share.") + QString::fromLatin1(look),
            [look] { return std::make_unique<ThreadShareGallery>(QString::fromLatin1(look)); });
    addAgentTurnControlGalleries(add);
    add(QStringLiteral("chat.agent_reply.blocks"), [] { return std::make_unique<AgentBlocksGallery>(); });
    add(QStringLiteral("chat.agent_reply.runs"), [] { return std::make_unique<AgentTranscriptGallery>(); });
    add(QStringLiteral("widgets.live_chart"), [] { return std::make_unique<LiveChartGallery>(); });
    share_link_galleries::addShareLinkGalleries(add);
    for (const char* look : {"webhooks", "forms", "intake"})
        add(QStringLiteral("room_info.ways_in.") + QString::fromLatin1(look),
            [look] { return std::make_unique<WaysInSectionGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"accepting", "unrouted", "checking"})
        add(QStringLiteral("room_info.github_route.") + QString::fromLatin1(look),
            [look] { return std::make_unique<GitHubRouteRowGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"rules", "panel"})
        add(QStringLiteral("connectors.github.pr_rules.") + QString::fromLatin1(look),
            [look] { return std::make_unique<GitHubPullRequestRulesGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("settings.github_username.suggestion"), [] { return std::make_unique<GitHubUsernameGallery>(); });
    for (const char* look : {"manager", "member", "add_workflow"})
        add(QStringLiteral("connectors.github.workspace_app.") + QString::fromLatin1(look),
            [look] { return std::make_unique<GitHubWorkspaceAppGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("connectors.github_import.running"), [] { return std::make_unique<GitHubImportPanelGallery>(); });
    for (const char* look : {"none", "running", "failed", "refused"})
        add(QStringLiteral("connectors.notion_import.") + QString::fromLatin1(look),
            [look] { return std::make_unique<NotionImportGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"compose", "compose.narrow", "send_to", "send_to.narrow"})
        add(QStringLiteral("share.") + QString::fromLatin1(look),
            [look] { return makeShareScreensGallery(QString::fromLatin1(look)); });
    for (const char* look : {"idle", "focused_prefill", "mention_picker", "sending", "recording"})
        add(QStringLiteral("assistant.bar.") + QString::fromLatin1(look),
            [look] { return createWendoBarGallery(QString::fromLatin1(look)); });
    for (const char* look : {"tracking", "paused", "off", "offline", "day_open"})
        add(QStringLiteral("tracker.screen.") + QString::fromLatin1(look),
            [look] { return createTrackerScreenGallery(QString::fromLatin1(look)); });
    for (const char* look : {"collapsed_unread", "open_actions", "working"})
        add(QStringLiteral("tracker.wendo.") + QString::fromLatin1(look),
            [look] { return createTrackerWendoGallery(QString::fromLatin1(look)); });
    for (const char* look : {"waiting", "tracking"})
        add(QStringLiteral("tracker.window.") + QString::fromLatin1(look),
            [look] { return createTrackerWindowGallery(QString::fromLatin1(look)); });
    for (const char* look : {"waiting", "code", "connected"})
        add(QStringLiteral("connectors.whatsapp.pairing.") + QString::fromLatin1(look),
            [look] { return std::make_unique<WhatsAppPairingGallery>(QString::fromLatin1(look)); });
    for (const char* look : {"rows", "empty", "confirm"})
        add(QStringLiteral("connectors.whatsapp.sync.") + QString::fromLatin1(look),
            [look] { return std::make_unique<WhatsAppSyncGallery>(QString::fromLatin1(look)); });
    addAskWendoGalleries(add);
    addNeedsYouGalleries(add);
    addDashboardPagesGalleries(add);
    addCommunityGalleries(add);
    add(QStringLiteral("notifications.reply_window"), [] { return createBannerReplyGallery(); });
    add(QStringLiteral("notifications.tray"), [] { return createNotificationTrayGallery(); });
    add(QStringLiteral("settings.notifications"), [] { return createNotificationsSectionGallery(); });
    for (GalleryScreen& screen : companionMarketplaceGalleries())
        add(screen.name, std::move(screen.create));
    for (GalleryScreen& screen : connectorsSettingsGalleries())
        add(screen.name, std::move(screen.create));
    for (GalleryScreen& screen : vendorWorkspaceGalleries())
        add(screen.name, std::move(screen.create));
    for (const char* look : {"admin", "member", "room_picker"})
        add(QStringLiteral("connectors.vendor_lists.") + QString::fromLatin1(look),
            [look] { return makeWorkspaceVendorListsGallery(QString::fromLatin1(look)); });
    add(QStringLiteral("library.move_to"), [] { return createLibraryMoveToGallery(LibraryMoveToLook::list); });
    add(QStringLiteral("library.move_to.filtered"),
        [] { return createLibraryMoveToGallery(LibraryMoveToLook::filtered); });
    add(QStringLiteral("library.move_to.empty"), [] { return createLibraryMoveToGallery(LibraryMoveToLook::empty); });
    for (GalleryScreen& screen : linkedWorkGalleries())
        add(screen.name, std::move(screen.create));
    add(QStringLiteral("library.rows"), [] { return createLibraryRowsGallery(); });
    add(QStringLiteral("library.kind_label"), [] { return createLibraryKindLabelGallery(LibraryKindLabelLook::page); });
    add(QStringLiteral("library.kind_label.busy"),
        [] { return createLibraryKindLabelGallery(LibraryKindLabelLook::busyWithError); });
    add(QStringLiteral("library.kind_label.source"),
        [] { return createLibraryKindLabelGallery(LibraryKindLabelLook::madeElsewhere); });
    add(QStringLiteral("library.create_banner"), [] { return createLibraryCreateBannerGallery(); });
    add(QStringLiteral("library.sidebar"), [] { return createLibrarySidebarGallery(LibraryLens::wiki); });
    add(QStringLiteral("library.sidebar.mine"), [] { return createLibrarySidebarGallery(LibraryLens::mine); });
    add(QStringLiteral("library.sidebar.source"), [] { return createLibrarySidebarGallery(LibraryLens::source); });
    add(QStringLiteral("library.sidebar.archive"), [] { return createLibrarySidebarGallery(LibraryLens::archive); });
    add(QStringLiteral("library.sidebar.trash"), [] { return createLibrarySidebarGallery(LibraryLens::trash); });
    add(QStringLiteral("library.sidebar.selecting"),
        [] { return createLibrarySidebarGallery(LibraryLens::wiki, true); });
    add(QStringLiteral("library.sidebar.filters"),
        [] { return createLibrarySidebarGallery(LibraryLens::wiki, false, true); });
    add(QStringLiteral("library.templates"), [] { return createLibraryTemplatesGallery(); });
    add(QStringLiteral("library.sidebar.narrow"),
        [] { return createLibrarySidebarGallery(LibraryLens::wiki, false, false, true); });
    add(QStringLiteral("library.overview"), [] { return createCollectionOverviewGallery(CollectionOverviewLook::full); });
    add(QStringLiteral("library.overview.narrow"),
        [] { return createCollectionOverviewGallery(CollectionOverviewLook::narrow); });
    add(QStringLiteral("library.overview.empty"),
        [] { return createCollectionOverviewGallery(CollectionOverviewLook::empty); });
    add(QStringLiteral("library.overview.unavailable"),
        [] { return createCollectionOverviewGallery(CollectionOverviewLook::unavailable); });
    for (GalleryScreen& screen : libraryMediaGalleries())
        add(screen.name, std::move(screen.create));
    add(QStringLiteral("calls.page"), [] { return std::make_unique<CallPageGallery>(); });
    add(QStringLiteral("calls.video"), [] { return std::make_unique<CallVideoGallery>(); });
    add(QStringLiteral("calls.tiles"), [] { return std::make_unique<CallTilesGallery>(); });
    add(QStringLiteral("calls.incoming"), [] { return createIncomingCallGallery(); });
    add(QStringLiteral("meetings.cards"), [] { return createMeetingCardsGallery(); });
    add(QStringLiteral("calls.link"), [] { return createCallLinkGallery(); });
    add(QStringLiteral("calls.live"), [] { return createCallLiveViewsGallery(); });
    // Device pickers of the call dock.
    add(QStringLiteral("calls.device_picker.microphone"),
        [] { return createDevicePickerGallery(DevicePickerGalleryLook::microphone); });
    add(QStringLiteral("calls.device_picker.camera"),
        [] { return createDevicePickerGallery(DevicePickerGalleryLook::camera); });
    add(QStringLiteral("calls.device_picker.switching"),
        [] { return createDevicePickerGallery(DevicePickerGalleryLook::switching); });
    add(QStringLiteral("calls.share_picker"), [] { return createScreenSharePickerGallery(false); });
    add(QStringLiteral("calls.share_picker.narrow"), [] { return createScreenSharePickerGallery(true); });
    add(QStringLiteral("calls.share_picker.empty"), [] { return createScreenSharePickerGallery(false, true); });
    add(QStringLiteral("calls.chrome"), [] { return std::make_unique<CallChromeGallery>(); });
    add(QStringLiteral("calls.list_rows"), [] { return createCallListGallery(); });
    // The sidebar's calls lens in each pill, and a first read that failed.
    add(QStringLiteral("calls.history_lens"), [] { return createCallHistoryLensGallery(CallLensKind::all); });
    add(QStringLiteral("calls.history_lens.calls"), [] { return createCallHistoryLensGallery(CallLensKind::calls); });
    add(QStringLiteral("calls.history_lens.meetings"),
        [] { return createCallHistoryLensGallery(CallLensKind::meetings); });
    add(QStringLiteral("calls.history_lens.failed"), [] { return createCallHistoryLensGallery(CallLensKind::all, true); });
    add(QStringLiteral("calls.with_person"), [] { return createCallsWithPersonGallery(); });
    add(QStringLiteral("calls.cards"), [] { return createCallCardGallery(); });
    add(QStringLiteral("calls.dock"), [] { return createCallDockGallery(); });
    add(QStringLiteral("calls.placeholders"), [] { return createCallPlaceholderGallery(); });
    add(QStringLiteral("calls.pill"), [] { return createCallPillGallery(); });
    add(QStringLiteral("calls.meeting_window"), [] { return createMeetingWindowGallery(); });
    add(QStringLiteral("meetings.schedule_panel"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::docked); });
    add(QStringLiteral("meetings.schedule_panel.side"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::side); });
    add(QStringLiteral("meetings.schedule_panel.sheet"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::sheet); });
    add(QStringLiteral("meetings.schedule_panel.edit"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::docked, SchedulePanelGalleryState::edit); });
    add(QStringLiteral("meetings.schedule_panel.booked"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::docked, SchedulePanelGalleryState::booked); });
    add(QStringLiteral("meetings.schedule_panel.failed"),
        [] { return createSchedulePanelGallery(SchedulePanelPresentation::docked, SchedulePanelGalleryState::failed); });
    add(QStringLiteral("meetings.invite_dialog"), [] { return createMeetingInviteGallery(); });
    for (GalleryScreen& screen : meetingViewsGalleries())
        add(screen.name, std::move(screen.create));
    for (GalleryScreen& screen : calendarViewsGalleries())
        add(screen.name, std::move(screen.create));
    for (GalleryScreen& screen : calendarUpcomingGalleries())
        add(screen.name, std::move(screen.create));
    for (GalleryScreen& screen : calendarScreenGalleries())
        add(screen.name, std::move(screen.create));
    addMeetingLinkScreens(add);
    return out;
}

} // namespace tolvik
