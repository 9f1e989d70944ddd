#include "journeys.h"

#include "../tour_kit.h"

// One line a journey; the file journey_<name>.cpp defines it.
QCoro::Task<bool> journeyFiles(TourContext& context);
QCoro::Task<bool> journeyMedia(TourContext& context);
QCoro::Task<bool> journeyRooms(TourContext& context);
QCoro::Task<bool> journeyScheduleMeeting(TourContext& context);
QCoro::Task<bool> journeyRoomSwitch(TourContext& context);
QCoro::Task<bool> journeySearch(TourContext& context);
QCoro::Task<bool> journeyThreads(TourContext& context);
QCoro::Task<bool> journeyMessageMenu(TourContext& context);
QCoro::Task<bool> journeyMessageActions(TourContext& context);
QCoro::Task<bool> journeyTwoClients(TourContext& context);
QCoro::Task<bool> journeyPeerWatch(TourContext& context);
QCoro::Task<bool> journeyPrivateStays(TourContext& context);
QCoro::Task<bool> journeyRemovedStaysOut(TourContext& context);
QCoro::Task<bool> journeyMessageAlerts(TourContext& context);
QCoro::Task<bool> journeyTaskLive(TourContext& context);
QCoro::Task<bool> journeyApprovalBetween(TourContext& context);
QCoro::Task<bool> journeyAgentRestart(TourContext& context);
QCoro::Task<bool> journeyNeedsYouBetween(TourContext& context);
QCoro::Task<bool> journeyTaskRunsBetween(TourContext& context);
QCoro::Task<bool> journeyAssistantAsks(TourContext& context);
QCoro::Task<bool> journeyCalendarAnswers(TourContext& context);
QCoro::Task<bool> journeyTasks(TourContext& context);
QCoro::Task<bool> journeyTaskInput(TourContext& context);
QCoro::Task<bool> journeyCycles(TourContext& context);
QCoro::Task<bool> journeyComputers(TourContext& context);
QCoro::Task<bool> journeyTaskGraph(TourContext& context);
QCoro::Task<bool> journeyGoals(TourContext& context);
QCoro::Task<bool> journeyTeam(TourContext& context);
QCoro::Task<bool> journeyCalendarSetup(TourContext& context);
QCoro::Task<bool> journeyMoreApps(TourContext& context);
QCoro::Task<bool> journeyGoalInput(TourContext& context);
QCoro::Task<bool> journeyCalendar(TourContext& context);
QCoro::Task<bool> journeyDictation(TourContext& context);
QCoro::Task<bool> journeyScreenRecording(TourContext& context);
QCoro::Task<bool> journeyScreenRecordingReal(TourContext& context);
QCoro::Task<bool> journeyDocuments(TourContext& context);
QCoro::Task<bool> journeyDocumentTyping(TourContext& context);
QCoro::Task<bool> journeyTaskTerminals(TourContext& context);
QCoro::Task<bool> journeyTerminalPaste(TourContext& context);
QCoro::Task<bool> journeyTime(TourContext& context);
QCoro::Task<bool> journeyNeverTrack(TourContext& context);
QCoro::Task<bool> journeyTrackerBlock(TourContext& context);
QCoro::Task<bool> journeyTrackerWindow(TourContext& context);
QCoro::Task<bool> journeyTracker(TourContext& context);
QCoro::Task<bool> journeyTrackerDesktop(TourContext& context);
QCoro::Task<bool> journeyNeverTrackDesktop(TourContext& context);
QCoro::Task<bool> journeyBoardDrag(TourContext& context);
QCoro::Task<bool> journeyQuitTray(TourContext& context);
QCoro::Task<bool> journeyTrackerBlocks(TourContext& context);
QCoro::Task<bool> journeyQuitKeys(TourContext& context);
QCoro::Task<bool> journeyLinkHandoff(TourContext& context);
QCoro::Task<bool> journeyModuleOff(TourContext& context);
QCoro::Task<bool> journeyQuitClose(TourContext& context);
QCoro::Task<bool> journeyExecutionViewer(TourContext& context);
QCoro::Task<bool> journeyLinkedWork(TourContext& context);
QCoro::Task<bool> journeyDocumentViewers(TourContext& context);
QCoro::Task<bool> journeyLibrary(TourContext& context);
QCoro::Task<bool> journeyDocumentsNarrow(TourContext& context);
QCoro::Task<bool> journeyDocumentsOffline(TourContext& context);
QCoro::Task<bool> journeyEmbeds(TourContext& context);
QCoro::Task<bool> journeyCalls(TourContext& context);
QCoro::Task<bool> journeyCallCycles(TourContext& context);
QCoro::Task<bool> journeyCallLong(TourContext& context);
QCoro::Task<bool> journeyExplore(TourContext& context);
QCoro::Task<bool> journeyDashboardPages(TourContext& context);
QCoro::Task<bool> journeyNeedsYou(TourContext& context);
QCoro::Task<bool> journeyBoardReturn(TourContext& context);
QCoro::Task<bool> journeyPulse(TourContext& context);
QCoro::Task<bool> journeyRing(TourContext& context);
QCoro::Task<bool> journeyCallLog(TourContext& context);
QCoro::Task<bool> journeyCallOutcomes(TourContext& context);
QCoro::Task<bool> journeyCallPause(TourContext& context);
QCoro::Task<bool> journeyCallLogThree(TourContext& context);
QCoro::Task<bool> journeyMeetings(TourContext& context);
QCoro::Task<bool> journeyMeetingWindow(TourContext& context);
QCoro::Task<bool> journeyWindowRemade(TourContext& context);
QCoro::Task<bool> journeyMeetingCapture(TourContext& context);
QCoro::Task<bool> journeyMeetingInPerson(TourContext& context);
QCoro::Task<bool> journeyMeetingCall(TourContext& context);
QCoro::Task<bool> journeyMeetingNotes(TourContext& context);
QCoro::Task<bool> journeySignOut(TourContext& context);
QCoro::Task<bool> journeySessionEnded(TourContext& context);
QCoro::Task<bool> journeyHugeTexts(TourContext& context);
QCoro::Task<bool> journeyOffline(TourContext& context);
QCoro::Task<bool> journeyOfflineLong(TourContext& context);
QCoro::Task<bool> journeyOfflineViews(TourContext& context);
QCoro::Task<bool> journeyFullDisk(TourContext& context);
QCoro::Task<bool> journeyFullDiskPage(TourContext& context);
QCoro::Task<bool> journeyOfflineConflicts(TourContext& context);
QCoro::Task<bool> journeyOfflineDay(TourContext& context);
QCoro::Task<bool> journeyMeetingFullDisk(TourContext& context);
QCoro::Task<bool> journeyRewards(TourContext& context);
QCoro::Task<bool> journeyWalletViews(TourContext& context);
QCoro::Task<bool> journeyWallet(TourContext& context);
QCoro::Task<bool> journeyOnboarding(TourContext& context);
QCoro::Task<bool> journeyNewcomer(TourContext& context);
QCoro::Task<bool> journeyTabWalk(TourContext& context);
QCoro::Task<bool> journeyBarClear(TourContext& context);
QCoro::Task<bool> journeyTextSize(TourContext& context);
QCoro::Task<bool> journeySoak(TourContext& context);
QCoro::Task<bool> journeyAwayWindow(TourContext& context);

namespace {

const TourJourney kTourJourneys[] = {
    {"newcomer", "signs in to the seeded demo as a newcomer and reaches every area of the rail and each page with an "
                 "entry by clicks alone, each showing its seeded content", &journeyNewcomer},
    {"files", "opens and saves a received and a sent file in General: one document each, the second tap opens it and "
              "its back arrow returns to the room", &journeyFiles},
    {"media", "opens every demo room, then plays a voice note and a video in Design (each plays or says it cannot)",
     &journeyMedia},
    {"rooms", "opens every room of the demo workspace from the chat list", &journeyRooms},
    {"rewards", "types half a message in General, gets a message reward from the stand-in: its card shows over the room "
                "while the composer keeps focus and text, and Got it closes it", &journeyRewards},
    {"tab-walk", "from the rail's row of Chats (a room open), Settings, Wallet and Tasks walks Tab and Shift+Tab round "
                 "the page: every stop is on show, no field keeps the focus, and every control on show is a stop",
     &journeyTabWalk},
    {"bar-clear", "at 1440x900 and 1100x800 scrolls each rail page and settings section to its end: no text and no "
                  "control lies under the collapsed assistant bar",
     &journeyBarClear},
    {"text-size", "moves Settings' Text size to Largest by the keyboard: the settings texts, the chat list's titles and "
                  "the open room's messages, the calendar's week grid and every field's placeholder are larger at once, with no restart",
     &journeyTextSize},
    {"wallet-views", "shows the demo wallet in the portfolio, opens and cancels the token panel, and refuses an amount "
                     "over the balance in the transfer form", &journeyWalletViews},
    {"wallet", "opens /wallet on the portfolio, exchanges credits, sends some to a new member, finds the ledger's rows in "
               "Activity, awards and undoes, and opens My week, checking the stand-in's ledger at each step", &journeyWallet},
    {"room-switch", "switches among the demo workspace's rooms from the chat list, round after round: the same chats page "
                    "shows each room's header and transcript, and the room screen does not grow", &journeyRoomSwitch},
    {"search", "Ctrl+K from one room to a message of another, then to a room by its name", &journeySearch},
    {"threads", "replies in a thread on a message of General and sees its count and the thread panel", &journeyThreads},
    {"message-menu", "at 1200x780 opens the newest message's menu, reaches Delete by keyboard and cancels the delete sheet",
     &journeyMessageMenu},
    {"message-actions", "sends a right-to-left message in General, edits and reacts from the hover bar, deletes for "
                        "everyone and undoes it",
     &journeyMessageActions},
    {"two-clients", "the demo user sends in General and a second client, signed in as Ada, sees it there; then a "
                    "message in Hebrew and Arabic, drawn right to left on both clients; then, with the stand-in "
                    "stopped, one typed and sent that waits with its clock and lands once when the stand-in is back",
     &journeyTwoClients},
    {"peer-watch", "the demo user sends in General while a second client, signed in as Ada, watches its open "
                   "General: the watch tells the change within 2 s, unasked",
     &journeyPeerWatch},
    {"private-stays", "the demo user asks My Wendo in General, picked from @ by keys, and makes a new task; Ada's client, "
                      "watching General unopened and the tasks, holds neither (no message, preview or unread), while a "
                      "shared message sent next reaches her",
     &journeyPrivateStays},
    {"removed-stays-out", "the demo user makes a room with Ada and takes her out of it from the app; her client, "
                          "watching it unopened, lets go of it within 2 s, told live, and nothing said there after "
                          "reaches her",
     &journeyRemovedStaysOut},
    {"message-alerts", "on an X desktop with a notification server on the run's own session bus: Ada's direct message "
                       "while another window is in front is one Notify naming her with the text; a mention in Launch, "
                       "open in the active window, and one in General after muting it from the app are none",
     &journeyMessageAlerts, false, true, false, 0, true},
    {"task-live", "moves a card on the release board while a second client of the demo user watches it, shares a "
                  "sub-task of the release task while Ada's list watches its row, and completes a task with a reward: "
                  "each shows on the other client within 2 s, and the reward's card pops up once",
     &journeyTaskLive},
    {"approval-between", "in Agent desk Ada, on a second client, presses \"Send\" on Scout's waiting reply: within 2 s "
                         "both clients show who answered, the demo user's message and room row no longer say Scout "
                         "needs them, and the reply goes on to its end",
     &journeyApprovalBetween},
    {"needs-you-between", "Ada, on a second client, approves the launch e-mail in her Needs you: within 2 s it leaves "
                          "the demo user's list, its done row saying \"Approved by Ada Lind\"; then the demo's "
                          "click on a stale Approve reads as answered by her, not as a failure",
     &journeyNeedsYouBetween},
    {"task-runs-between", "on \"Ship the release\" the demo user adds an automation by its sheet, shown at once; with "
                          "Ada's second client on the same page, \"Run in Chat\" shows the run there within 2 s, then its "
                          "end, and its answer in the task's room",
     &journeyTaskRunsBetween},
    {"agent-restart", "asks \"@Scout count the open tasks\" in Agent desk, the mention picked from the picker; the "
                      "stand-in stops 0.6 s after the send and starts again 5 s later: the question is stored once, the "
                      "turn ends, and asked again Scout answers", &journeyAgentRestart},
    {"assistant-asks", "the demo user asks \"@Demo User's Wendo\" in General, picked from @ after letters with a space, "
                       "for the whole room: both clients show the streamed answer; then asks from the assistant bar on "
                       "Tasks: the question and answer show in My Wendo in the rail and its list row holds the answer",
     &journeyAssistantAsks},
    {"calendar-answers", "Ada books a meeting in General and watches her calendar on a second client; the demo user "
                         "opens it from the agenda and answers Yes, Maybe and No: each shows in Ada's calendar within "
                         "2 s, unasked",
     &journeyCalendarAnswers},
    {"tasks", "reaches /tasks from the rail, opens the demo task from the list and comes back to the full-width list",
     &journeyTasks},
    {"task-input", "reaches /tasks from the rail, opens the demo task by its row, edits its title by keys, adds a "
                   "subtask with Add subtask and names it by typing, then two more, each after a Return, then drags a card "
                   "on the board to To do; each "
                   "step read back from the stand-in", &journeyTaskInput, true},
    {"cycles", "opens the cycles lens of the demo workspace, then its first cycle's detail", &journeyCycles},
    {"computers", "opens Your computers, connects a computer and waits in the enrolment panel with its install line",
     &journeyComputers},
    {"task-graph", "stores the graph mode and still sees the list (the policy withholds the graph), then shows the "
                   "graph view of the demo tasks with the policy overridden, fitted and focused on a feature",
     &journeyTaskGraph},
    {"calendar-setup", "connects the demo user's Google calendar on the stand-in, opens /more-apps/calendar, syncs "
                       "three upcoming events to tasks with the mouse and finds them on /tasks", &journeyCalendarSetup},
    {"team", "opens /team/people, searches Noor, goes to the Groups tab, opens a group Noor is not in from the "
             "tree, adds Noor to it and undoes that from the notice",
     &journeyTeam},
    {"more-apps", "takes Explore's drawer to /more-apps on a narrow window, connects Gmail and Calendar with Connect "
                  "All Apps through the stand-in's Google sign-in, sees both tiles marked, then confirms Disconnect all",
     &journeyMoreApps},
    {"goals", "opens /goals with the demo workspace's goals of this quarter, unfolds a goal's strategies, then opens a goal, "
              "a strategy, a goal without a number whose \"Pick a number with Wendo\" keeps the workspace, and the proposals",
     &journeyGoals},
    {"goal-input", "reaches /goals from the rail, presses New goal and names the new goal on its page by typing, "
                   "in the demo workspace; read back from the stand-in", &journeyGoalInput},
    {"calendar", "reaches /calendar from the rail, goes from week to month to agenda and back by keys, drafts a "
                 "meeting by dragging down an hour of the grid, types its title, saves it and sees it open in the pane with that span",
     &journeyCalendar},
    {"dictation", "types into General's composer, puts a transcript in as dictated words, lets the stand-in "
                  "correct them and undoes the correction from the notice", &journeyDictation},
    {"screen-recording", "records the screen for General through a stand-in recorder host, stops it from the pill and "
                         "finds the file in General's composer with no navigation", &journeyScreenRecording},
    {"screen-recording-real", "records a test picture for General through the GStreamer recorder host, stops it from "
                              "the pill and finds a closed MP4 in General's composer, its preview not left loading",
     &journeyScreenRecordingReal},
    {"documents", "opens /documents, then the demo release notes on their page from their address, an address of no document, then the import screen, the recordings and the meetings",
     &journeyDocuments},
    {"document-typing", "reaches the Library from the rail, makes a page with its \"+\", types its title, Return, then a "
                        "heading, three list items and two paragraphs at 40 keys a second into the web editor, and "
                        "finds them stored once, in order; then opens the seeded \"On-call runbook\" from its Library row and "
                        "types a heading, three list items and two paragraphs at its end as fast, stored once, in order, after "
                        "the seeded text and shown by a second client (Ada's, in its own editor) left alone on the page, neither "
                        "opening having written it; then Ada types a line, which this page shows and the store keeps after "
                        "both; and opens its \"Who can open this\" menu over the editor", &journeyDocumentTyping, true},
    {"task-terminals", "opens the demo task's Terminals section and adds a terminal, which starts on the task room's "
                       "computer and opens in the task's page", &journeyTaskTerminals},
    {"terminal-paste", "adds a terminal to the demo task on the stand-in's real shell, opens vim on a new file by typing, "
                       "pastes 100 KB with Ctrl+Shift+V in insert mode, types Esc and :wq, and finds the file holding the "
                       "paste whole and in order", &journeyTerminalPaste},
    {"time", "on the demo task's page starts a timer, pauses, resumes and stops it with a note, logs 30 minutes, "
             "deletes that run and brings it back with Undo", &journeyTime},
    {"never-track", "turns the tracker on for the first time: the never-track check judges the installed apps and "
                    "opens its review; Cancel writes nothing; a typed site and Start tracking save the rules and the "
                    "review time; turning on again shows no check", &journeyNeverTrack},
    {"tracker-block", "opens an unsorted tracked block's details over the main window: its apps and the line naming the "
                      "computer that recorded it; Choose task opens the change-task picker, and dismissing it leaves "
                      "the details open and idle", &journeyTrackerBlock},
    {"tracker-window", "opens the tracker window from the tray's tracker row over a scripted tracker, pauses and resumes "
                       "from the now card, opens a row of today, moves one of its apps to a task and undoes it",
     &journeyTrackerWindow},
    {"tracker", "opens Settings › Time Tracker, switches tracking on through the never-track check, presses Open for "
                "the tracker window, sees the pill float while tracking runs and go with its switch off",
     &journeyTracker},
    {"tracker-desktop", "on an X display with openbox switches tracking on, sees the pill float without the focus, "
                        "brings a terminal, a browser and an editor window to the front in turn through the window "
                        "manager (each recorded by the tracker), remakes the tracker window after its X window was "
                        "destroyed, and closes the main window: the app ends within 3 s, the stand-in holding each "
                        "app's span in order", &journeyTrackerDesktop, false, true},
    {"never-track-desktop", "on an X display with openbox gives Never in the settings' card to an app of a desktop "
                            "entry, one known by its windows' class and a terminal, brings secret-titled windows of "
                            "each to the front in turn and switches tracking off: no file of the run and no request "
                            "to the stand-in holds the titles", &journeyNeverTrackDesktop, false, true},
    {"board-drag", "on an X display drags the release task with the pointer from Review to Draft and back while a "
                   "second client of the same person watches the board: each move shows there within 2 s and the "
                   "mover's card settles drawn whole", &journeyBoardDrag, false, true},
    {"tracker-blocks", "switches tracking on, works in a terminal, a browser and then an editor naming a demo task for "
                       "over a minute: the upload puts the editor's block on that task, the stand-in keeps it with its "
                       "apps, the tracker window lists it under the task and the calendar's tracked layer shows it; "
                       "back in the browser, the tracker asks with the editor's activity among the open ones",
     &journeyTrackerBlocks},
    {"quit-tray", "switches tracking on, quits from the tray's Quit Tolvik and answers Quit: the app ends within 3 s "
                  "and the stand-in has the tracker's last post saying tracking stopped", &journeyQuitTray},
    {"quit-keys", "switches tracking on, presses Ctrl+Q and answers Quit: the app ends within 3 s and the stand-in has "
                  "the tracker's last post saying tracking stopped", &journeyQuitKeys},
    {"link-handoff", "starts the real program again with a task's and a chat's link (each opens, 0), a page it does not "
                     "open (0, nothing opens), another host's link (\"invalid link\", 2) and --share with words, a file "
                     "and a web address, and drops a file on the window (\"Send to...\" with each)", &journeyLinkHandoff},
    {"module-off", "switches Goals off in Settings' Modules: the rail loses Goals and \"/goals\" leads to Tasks with the "
                   "notice that it is switched off; switched on and off by the keys (light, dark), the focus stays on "
                   "its row; switched on again, Goals is back", &journeyModuleOff},
    {"quit-close", "switches tracking on and closes the main window: the app ends within 3 s and the stand-in has the "
                   "tracker's last post saying tracking stopped", &journeyQuitClose},
    {"execution-viewer", "adds a terminal to the demo task, finds the shell's greeting in its live viewer, then opens the "
                         "run's terminal page", &journeyExecutionViewer},
    {"linked-work", "opens a strategy's page with its linked work beside it, opens its discussion from that list in the "
                    "column, offers the list as a sheet on a narrow window, then the tasks panel of the demo task's "
                    "channel", &journeyLinkedWork},
    {"document-viewers", "on a narrow window opens an imported archive of the demo workspace over General in the "
                         "full-screen viewer with its file card, and closes it with Escape", &journeyDocumentViewers},
    {"library", "opens /documents and captures the Library sidebar in each lens: Wiki, Mine, By source, Archive, Trash",
     &journeyLibrary},
    {"documents-narrow", "on a narrow dark window with the web editor opens \"Launch plan\" and then \"Onboarding\" from "
                         "their Library rows, each on its page, then switches back to light", &journeyDocumentsNarrow, true},
    {"documents-offline", "opens \"Launch plan\" from the Library, then with the stand-in stopped taps \"Onboarding\", never "
                          "read, twice and goes among the folders and pages; back on its port, taps between pages while "
                          "it reconnects, and \"Onboarding\" ends on its page", &journeyDocumentsOffline},
    {"embeds", "in the demo workspace on the alpha channel opens /settings/embeds, creates an embed, edits its look and "
               "instructions and shows its snippet, then archives it", &journeyEmbeds},
    {"calls", "places a call from General's header: the call page covers the window, a screen shared from the "
              "dock reaches Ada and she still hears the demo user after it stops, its people panel invites an "
              "address, the page minimises to its pill, is restored as the same page, opens the call's chat "
              "beside it, minimises again and is left from the pill", &journeyCalls, false, true},
    {"call-cycles", "calls General twice (Ada answers, both hear each other within 2 s of Accept; the second call "
                    "rings her with a new id), then 20 more: threads and media pipelines come back, memory is told",
     &journeyCallCycles},
    {"call-long", "holds a call with Ada for five minutes through her camera on and off, two screen shares, a "
                  "mute and the stand-in away for 5 s (TOLVIK_TOUR_CALL_LONG_* add Noor and a media hold): every listener hears "
                  "throughout, never 2 s of silence but where excused, and the call is in each log after",
     &journeyCallLong, false, true},
    {"dashboard-pages", "puts the review in the home screen by the sub-feature \"act\", edits a task's currency and keeps "
                        "another from its row's menu, then \"currency\" and a task card to the task's route",
     &journeyDashboardPages},
    {"explore", "opens /explore with the stand-in's feed, reads an article in the in-app viewer, comments on it and "
                "copies its link from the share sheet, searches and takes the drawer to the connectors", &journeyExplore},
    {"needs-you", "switches the demo workspace's dashboard on, opens /home on the first item's card, answers "
                  "\"Not mine\" from the strip's menu and undoes it, replies in the card's conversation, pages the "
                  "narrow feed and opens a card's page, then answers offline and retries", &journeyNeedsYou},
    {"board-return", "leaves the task view on the release board; a second client of the demo user opens Tasks by the "
                     "rail on that board, goes to the dashboard's Needs you and back to Tasks by the rail: the board "
                     "shows again, and again after quick taps between the two that wait for neither page",
     &journeyBoardReturn},
    {"pulse", "switches the demo workspace's dashboard on, opens the Pulse tab on the first entry, moves with J and "
              "K, opens an update's reader, N to the composer and back to a row; offline a linked post offers "
              "Retry, which reads it once the stand-in is back", &journeyPulse},
    {"ring", "Ada rings the demo user with the window hidden: the ring window and the in-app card show; the demo "
             "user declines, answers a second ring from the card, opens a call link while that call ends and accepts on the link's card",
     &journeyRing},
    {"call-log", "opens the Calls lens over General's calls: the missed-call badge empties, each filter pill shows "
                 "its lens, and scrolling to the end fetches the next page", &journeyCallLog},
    {"call-outcomes", "calls Ada from the direct room: she declines and the page says she rejected the call; a "
                      "second call nobody answers says \"No answer\"; each call's message in the room reads its "
                      "outcome", &journeyCallOutcomes},
    {"call-pause", "calls General and Ada answers; the media stand-in is held 20 s: the page's status line says "
                   "\"Reconnecting...\" at once, the banner once it lasted 5 s, and the pill of the minimised call too; "
                   "let go, both say the call is back and each side hears the other again", &journeyCallPause},
    {"call-log-three", "calls Ada from the direct room and she answers: the card reads the call's length for both and "
                       "both logs list it; a call in General Ada and Noor answer is in the three logs; a ring of Ada's "
                       "the demo user misses badges the Calls pill, which opens the lens on that call",
     &journeyCallLogThree},
    {"meetings", "in General docks the schedule panel from the header's Schedule meeting, picks the first free slot, "
                 "books it, sees the room count the upcoming meeting, opens its row's details, books the first "
                 "time of a proposal card and undoes it (no meeting of it remains), then waits in the lobby of "
                 "/meet/demo until the host declines", &journeyMeetings},
    {"meeting-notes", "opens a recorded meeting's notepad from its card in Weekly sync, then its transcript by speakers, "
                      "names the unnamed voice Noor from its pill, and on a narrow window opens the notepad as a page "
                      "and closes it", &journeyMeetingNotes},
    {"window-remade", "on an X display with openbox opens the release notes' page, turns the main window into the small "
                      "meeting window and back (new X windows), then opens a page not opened before: its header shows "
                      "back and title, read back from the X server as drawn", &journeyWindowRemade, false, true},
    {"meeting-window", "while General is recorded, shows it in the small meeting window (390 x 700, on top) and brings the full app back",
     &journeyMeetingWindow},
    {"meeting-in-person", "records a meeting in person through the product's recorder (a test tone for the microphone) "
                          "from the calendar's Start meeting, stops it with the meeting pill's square: the stand-in "
                          "finishes the capture with its microphone track uploaded and a room for its notes, the "
                          "Library's Meetings lists it within 10 s and its row opens that room",
     &journeyMeetingInPerson, false, false, true},
    {"meeting-capture", "opens the Library's Meetings from its sidebar with a held recording of this device leading the "
                        "rows, presses its Pick and picks the demo workspace: the recording goes up to the stand-in "
                        "(finished there in that workspace, its track counted) and leaves the on-device rows, is listed "
                        "among the meetings within 10 s and its row opens its new room", &journeyMeetingCapture},
    {"meeting-call", "schedules a meeting for a new meeting room (the stand-in gives it a room of its own), then "
                     "starts an instant meeting from the Chats sidebar's New Meeting with nobody invited (a room of its "
                     "own); Ada joins by its code, waits in the lobby until the host's Admit, joins and both hear each "
                     "other; the host hangs up, Ada leaves and the stand-in ends the call; the meeting's link then "
                     "opens the join screen and the call again", &journeyMeetingCall},
    {"schedule-meeting", "in General docks the schedule panel from the header's Schedule meeting, adds an e-mail guest, "
                         "types a title and narrows the window to 1100 and 400 and back (the panel moves over the room "
                         "and back with the title kept), books the first free slot and undoes it: the stand-in cancels the meeting and the form comes back",
     &journeyScheduleMeeting},
    {"sign-out", "logs out from Settings' Danger Zone: the sign-in screen comes, and Ada, signing in on the same "
                 "window, sees her rooms and none of the demo user's, in Ctrl+K's hits and the notification tray "
                 "too", &journeySignOut},
    {"session-ended", "the demo user's session is ended from another computer with the Danger Zone's Logout "
                      "confirmation open: the sign-in screen within 5 s, the confirmation gone; signed in again "
                      "and offline, it is ended again: the sign-in screen within 5 s of the link's return",
     &journeySessionEnded},
    {"onboarding", "signs out, opens /onboarding by its address: Zimo's first lines, a name typed with spaces and a "
                   "capital checked in lower case, the passkey step saying passkeys are not available here with "
                   "nothing registered, and \"Login with email\" to the sign-in page", &journeyOnboarding},
    {"huge-texts", "in General pastes 5 MB into the composer (attached and sent as \"Pasted text.txt\"), sees Ada's "
                   "10 MB message's head in the chat list, then expands it with view more: the row grows once, and the "
                   "window never stops for a second (long_message_bench holds the 100 ms target)", &journeyHugeTexts},
    {"offline", "with the stand-in stopped makes a task by the list's key, retitles another, types a line into a "
                "document and renames a cycle (headers wait, none says Error); back on its port the stand-in holds "
                "each once within 10 s, in order; then Ada's client and this one retitle one task while it is away "
                "and both end on the stored title, the overwritten one told", &journeyOffline, true},
    {"offline-long", "stays away from the stand-in past a minute (ten on its clock) while it makes a task, retitles another 200 times "
                     "and types a paragraph into a page that Ada edits meanwhile; once it is back the unreachable "
                     "banner goes within a probe's period, each write settles once, the page's refused text stays "
                     "with it, and the app stays up", &journeyOfflineLong, true},
    {"offline-conflicts", "cuts this client's link while Ada's stays up: a task retitled here by keys and by Ada online; "
                          "once mended this client is told its title was not applied, \"Copy my version\" puts it "
                          "on the clipboard, and the stand-in, the store, the page and the list hold Ada's",
     &journeyOfflineConflicts},
    {"offline-day", "rounds for minutes (TOLVIK_OFFLINE_DAY_MINUTES, about 2) with this client's link cut: a task "
                    "title, a goal, a cycle, a paragraph and a message made by keys while Ada writes the same; once "
                    "mended the stand-in holds each edit once or it was told as refused with its text kept",
     &journeyOfflineDay, true},
    {"offline-views", "opens Goals never read with the stand-in stopped: it says it is offline and shows the goals by "
                      "itself once the stand-in is back; then the cycles list's first read is refused with 503: it "
                      "says it could not load with Retry, never \"No cycles yet\", and Retry fills it",
     &journeyOfflineViews},
    {"full-disk", "with its home on a small disk that fills while General is open and the stand-in is away: a "
                  "draft is told as not kept and stays, a send is kept or handed back with a notice, and once "
                  "there is room the draft is kept and the send lands once; then a timer stopped on the full "
                  "disk lands and is kept or told", &journeyFullDisk, false, false, false, 192 * 1024 * 1024},
    {"full-disk-page", "with its home on a small disk that fills while \"On-call runbook\" is open and the stand-in is "
                       "away: a paragraph typed at its end is told at once as kept only in this window with \"Copy "
                       "my version\", and once there is room and the stand-in is back it lands once",
     &journeyFullDiskPage, true, false, false, 192 * 1024 * 1024},
    {"meeting-full-disk", "records a meeting in person through the product's recorder with its home on a small disk that "
                          "fills: the recording ends by itself with a notice of the full disk, what it recorded is "
                          "uploaded and finished at the stand-in, and with room again the next meeting records",
     &journeyMeetingFullDisk, false, false, true, 192 * 1024 * 1024},
    {"soak", "acts for minutes (TOLVIK_SOAK_MINUTES, about 3) in an order from a printed seed (TOLVIK_SOAK_SEED): every "
             "area by the rail, fast switches, widths 400 to 1600, light and dark, the stand-in restarted during an "
             "agent turn, a call, an upload and a save, offline edits Ada's client then shows, three-person calls "
             "with a shared screen; no stop of the window over 2 s", &journeySoak, false, true},
    {"away-window", "a request out while the stand-in was away fails after that step was judged and is not a fault; a "
                    "refusal with the stand-in up is one, after a spell too; the stand-in restarted while the areas "
                    "change, and nothing asked after its start is refused", &journeyAwayWindow},
};

} // namespace

std::span<const TourJourney> tourJourneys()
{
    return kTourJourneys;
}

const TourJourney* tourJourneyNamed(const QString& name)
{
    for (const TourJourney& journey : kTourJourneys)
        if (name == QLatin1String(journey.name))
            return &journey;
    return nullptr;
}
