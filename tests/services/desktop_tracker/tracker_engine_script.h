#pragma once

// Drives a TrackerEngine from a small script of signals and instants, and keeps what the engine
// handed out (blocks, spans, details, requests), so tests read like the day they describe:
//   at 10:00:05 app com.x 'X'
//   at +2 s title 'main.cpp'
//   ticks 120          (a tick every 10 s for 120 s)

#include "services/desktop_tracker/tracker_engine.h"

#include <QStringList>

#include <map>
#include <vector>

namespace tolvik::tracker_script {

// 2026-03-02 00:00:00 UTC, the day every script runs on.
constexpr qint64 kDay = 1772409600;

inline Instant clock(int h, int m, int s = 0)
{
    return Instant::fromSeconds(kDay + h * 3600 + m * 60 + s);
}

inline const QString kOwnApp = QStringLiteral("tolvik.desktop");

// Editors, browsers and a chat app judged trackable; "com.secret" never; "com.hidden" hide;
// "private.example" never; the personal repository "~/diary".
TrackerPrivacy scriptPrivacy();

struct SpanCall
{
    QString clientId;
    TrackerResource resource;
    Instant from;
    Instant to;
};

struct DetailCall
{
    QString clientId;
    Instant at;
    std::optional<QString> title;
    std::optional<QString> domain;
    QString appId;
};

class TrackerScript
{
public:
    explicit TrackerScript(TrackerTiming timing = {}, TrackerPrivacy privacy = scriptPrivacy());

    // One command a line; fails the running test on a line it cannot read.
    void run(const QString& script);
    // Keeps what the engine queued after a call made on it directly.
    void drain();
    Instant now() const { return _now; }

    TrackerEngine engine;
    std::vector<TrackerBlock> handed;           // every hand-over in order
    std::map<QString, TrackerBlock> latest;     // the newest version per client id
    std::vector<SpanCall> spans;
    std::vector<DetailCall> details;
    std::vector<TrackerRequest> requests;       // drained after every command
    std::vector<std::pair<Instant, TrackerMatchRequest>> asked;

    std::vector<TrackerMatchRequest> matchRequests() const;
    std::vector<TrackerReassignRequest> reassignRequests() const;
    template<typename Request>
    std::vector<Request> requestsOf() const
    {
        std::vector<Request> list;
        for (const TrackerRequest& request : requests)
            if (const auto* one = std::get_if<Request>(&request))
                list.push_back(*one);
        return list;
    }
    std::vector<TrackerSpan> spansOf(const QString& clientId, const QString& appId) const;

private:
    void command(const QString& line);

    Instant _now = clock(9, 0);
    int _ids = 0;
};

} // namespace tolvik::tracker_script
