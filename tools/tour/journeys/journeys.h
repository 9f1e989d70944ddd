// Journeys: scripted walks through the real app, each run on its own by
// `tolvik-tour --journey <name>` after the demo user has signed in, and each a
// test of its own. A journey returns false when a step failed, having said why.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <span>

struct TourContext;

struct TourJourney
{
    const char* name; // the value of --journey and, with "journey_", the test's name
    const char* what; // one line for --list-journeys
    QCoro::Task<bool> (*run)(TourContext& context);
    bool webEditor = false; // types into the web editor, which the tour otherwise keeps off
    // Needs real windows (or shares a screen): an X display with a window manager (run through
    // scripts/x-desktop), where every other journey runs offscreen.
    bool desktop = false;
    // Records meetings through the product's GStreamer recorder, its microphone a test tone;
    // every other journey runs with no meeting recorder.
    bool meetingRecorder = false;
    // Runs with the home (every file of the app) on a small disk of its own of this size: a tmpfs
    // in a private user and mount namespace the tour runs itself again in; skipped (77) where
    // such namespaces cannot be made.
    qint64 smallDiskBytes = 0;
    // Runs with a private session bus of its own (tourStartSessionBus), on which the journey serves
    // what the desktop would; every other journey runs with no session bus.
    bool sessionBus = false;
};

std::span<const TourJourney> tourJourneys();

// The second client of the two-clients journey, started by it as `tolvik-tour --peer <outdir>`
// with these as --peer-room, --peer-team and --peer-text: signs in with the context's email
// and password, opens the room, prints READY, and gives 0 once a message with the text shows
// in the room's transcript (1 on a failed step or when it has not come within capMs).
// With a document id (--peer-document) it opens that page of the team's instead and gives 0 once
// the page, left alone, shows the text as its whole Markdown. With --peer-reply (and the web
// editor on) it then prints SHOWN, types the reply at the page's end, and gives 0 once the page
// has saved it.
struct TourPeerTask
{
    QString roomId;
    QString teamId;
    QString text;
    QString documentId;
    QString reply;
    int capMs = 60000;
    // The offline journey's second client instead (--peer-task, --peer-title): signed in, opens
    // the task's page, prints READY; at the line "EDIT" on its input retitles it to the title and prints
    // EDITED once its header waits (at "EDIT ONLINE", once it is saved); at "EXPECT <title>" gives 0 once every view of the task shows
    // that title with no "Error", having printed TOLD when it was told its own title was
    // overwritten (which it must be when its title is not the one expected).
    QString taskId;
    QString taskTitle;
    // Watching only (--peer-needs-you <item id>): "/home" until that item leaves it, printing GONE.
    QString attentionItemId;
    // Watching only (--peer-groups): Team > Groups until the groups it is told of show this person.
    bool groups = false;
    // Watching only (--peer-wallet): "/wallet" until it shows the balance it is told of.
    bool wallet = false;
    // Watching only (--peer-pulse): Pulse until it shows the post, comments and boosts it is told of.
    bool pulse = false;
    // Walking instead (--peer-board-return): Tasks by the rail on the board the view was left on,
    // Needs you, Tasks by the rail again; gives 0 once the board shows again.
    bool boardReturn = false;
    // The watching peer instead (--peer-watch, --peer-watch-arg, --peer-route): see TourPeerWatch.
    QString watch;
    QString watchArgument;
    QString watchRoute;
};
[[nodiscard]] QCoro::Task<int> tourPeerWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerDocumentWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerTaskWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerNeedsYouWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerGroupsWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerWalletWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerPulseWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerBoardReturnWalk(TourContext& context, TourPeerTask task);
[[nodiscard]] QCoro::Task<int> tourPeerWatchWalk(TourContext& context, TourPeerTask task);
const TourJourney* tourJourneyNamed(const QString& name);
