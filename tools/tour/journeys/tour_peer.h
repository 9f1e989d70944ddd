// The second client of a journey: this program again in its peer mode (`tolvik-tour --peer`),
// signed in with the context's password as another person, its output kept in a file, lines
// from it read as they come and lines to it written to its input. Killed when the journey ends
// before it does.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

struct TourContext;

struct TourPeer
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QFile output;
    QByteArray partial;
    QStringList lines; // every whole line it printed, trimmed
    bool ready = false;
    // The zone the peer's computer is in (TZ), set before start; empty: this one's.
    QString timeZone;

    TourPeer() = default;
    TourPeer(const TourPeer&) = delete;
    TourPeer& operator=(const TourPeer&) = delete;
    ~TourPeer();

    // Starts it signed in as `email` with `arguments` after the common ones; its files under
    // <outDir>/<dirName>. False, having said why under `journey`, when its output cannot be kept.
    bool start(TourContext& context, const QString& journey, const QString& dirName, const QString& email,
               const QStringList& arguments);
    void take();
    bool said(const QString& line) const { return lines.contains(line); }
    // A line to its input.
    void tell(const QString& line);
    bool running() const { return process->state() != QProcess::NotRunning; }
    QString tail() const;
};

// What the peer reads from its input in the peer mode: whole lines, as they come.
class TourPeerInput
{
public:
    TourPeerInput();
    ~TourPeerInput();
    TourPeerInput(const TourPeerInput&) = delete;
    TourPeerInput& operator=(const TourPeerInput&) = delete;
    // The lines read so far, trimmed; `closed` once the driver's end went.
    const QStringList& lines() const { return _lines; }
    bool closed() const { return _closed; }
    // Reads at once what the driver has written so far, before judging what happened since.
    void poll();

private:
    void readAvailable();
    struct Reader;
    std::unique_ptr<Reader> _reader;
    QStringList _lines;
    QByteArray _partial;
    bool _closed = false;
};

// What a watching peer reads of its own client as text (a holder's state, a screen's texts): the
// peer started with --peer-watch <name> [--peer-watch-arg <argument>] and --peer-route <route> or
// --peer-room <id> --peer-team <id> signs in, opens the route or the room, prints READY; at each line "ARM" it takes a snapshot and prints ARMED, and
// prints "CHANGED <ms>" once the snapshot differs; at "CLICK <label>" it presses the lowest shown button
// of that label and prints CLICKED <wall ms> (NOCLICK when none); at "OPEN <route>" it opens the route and
// prints OPENED <where it is>; it ends with 0 at "DONE". A journey that needs
// another holder adds an entry to the table in tour_peer_watch.cpp.
struct TourPeerWatch
{
    const char* name;
    const char* what;
    QString (*snapshot)(TourContext& context, const QString& argument);
};
std::span<const TourPeerWatch> tourPeerWatches();
const TourPeerWatch* tourPeerWatchNamed(const QString& name);

// The longest a watching peer is given to show a change; only the last guard, as the change is
// judged by the live event that brought it.
inline constexpr int kTourPeerChangeCapMs = 20000;

// With a watching peer READY: arms it, runs `write` (this client's own clicks or keys, which must
// not wait) and waits until the peer saw its snapshot change. False, having said why, when it did
// not, or when no live event reached the peer before the change (a re-read showed it: it was not
// delivered live). capMs is the time a live change takes on a quiet machine, only reported.
[[nodiscard]] QCoro::Task<bool> tourPeerSeesChange(TourContext& context, TourPeer& peer, QString journey,
                                                   std::function<void()> write, int capMs = 2000);

// One "CHANGED" line of a watching peer: when it saw the change after it was armed, and the live
// events (not presence) its realtime connection delivered between the arming and the change.
struct TourPeerChange
{
    qint64 afterArmMs = 0;
    int liveEvents = 0;
    QStringList topics;
};
// The first change the peer told after its first `changedBefore` ones; none while it told none.
std::optional<TourPeerChange> tourPeerChangeSaid(const TourPeer& peer, int changedBefore);

// The driver's AWAY and BACK lines as a peer follows them, spell after spell: while one lasts the
// stand-in is away on purpose, so requests refused meanwhile are not faults; once it is back what
// the spell logged is reported as of the spell.
class TourPeerSpells
{
public:
    // Follows what the driver has said so far; true while a spell lasts.
    bool follow(TourContext& context, const TourPeerInput& input);

private:
    qsizetype _over = 0;
};

// With a watching peer READY: asks it to press the button labelled `label`; the wall time (ms since the
// epoch) it pressed at, or none, having said why under `journey`, when it found no such button.
[[nodiscard]] QCoro::Task<std::optional<qint64>> tourPeerClicks(TourPeer& peer, QString journey, QString label);

// With a watching peer READY: true once it printed FOUND for `text` (asked for with FIND), within
// capMs; false, having said why under `journey`.
[[nodiscard]] QCoro::Task<bool> tourPeerFinds(TourPeer& peer, QString journey, QString text, int capMs);

// The peer's own start (this program with --peer): a second client with a home of its own and
// secrets in memory, against the stand-in of the tour that started it (its env file); its exit code.
int tourPeerChild(int argc, char** argv, const QStringList& raw);
