#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The contract between the app and the stand-in, kept as it runs. Routes read bodies through
// RequestBody (request_body.h, from requestObject/requestJson/parseRequestBody), which notes every
// key looked up, nested ones by path ("message.attachments[].name"), and answers a key that is not
// there with a 422 naming it; Router::answerGuarded turns anything a route throws into a logged 500
// kept as the request's fault. The gateway reads each frame a client sends the same way and keeps it
// as a request "WS <op>". (Everywhere a JSON read past a const object's keys throws std::logic_error:
// src/utils/json/nlohmann_header.cmake.) The page tour and every journey judge the record step by
// step and print its summary: a 5xx, a path no route serves, a frame no handler serves, or a key the
// app sent that its route or handler never read fails the run unless scripts/contract-allowed lists
// the gap (a gap to mend, or "IGNORED" with the reason the service ignores that key), and so does a
// write that told no one unless an "UNTOLD" line says why it tells nobody; a journey
// expects a 4xx with "METHOD path -> status" in context.expectedHttp. scripts/check-contract (the
// contract_allowed test, after every journey) fails on a gap entry no run meets any more, so the
// list only shrinks. tolvik_devbackend_tests sends every route bodies without each key it reads
// (route_bodies_test.cpp) and walks the demo seed for dangling ids (demo_seed_ids_test.cpp; its
// known ones are the list's "SEED" lines).

namespace tolvik::devbackend {

// One request a route answered (or no route did), or one frame a client sent the gateway, as the
// contract record keeps it.
struct ContractRequest
{
    QByteArray method;     // "WS" for a gateway frame
    QString path;          // as sent, without the query; a frame's "op"
    QString route;         // the matched pattern ("/api/v1/rooms/{room}"), the op a handler serves; empty when none
    int status = 0;        // a frame served is 200, one no handler serves 404
    QStringList sentKeys;  // key paths of a JSON object body ("a", "a.b", "a.items[].c"), in the order sent
    QStringList readKeys;  // those the route looked up (sent or not), sorted
    QStringList readWholes; // values the route took whole, by path ("" is the whole body)
    QString fault;         // what escaped the route ("json precondition failed: ..."); empty when nothing did
    int told = -1;         // events the route published while it ran; -1 when not counted
    bool unchanged = false; // the route said its write changed nothing (noteWriteUnchanged)

    // Keys the client sent that the route never looked at. A nested key is judged once the route
    // read any key beside it through the body; a value taken as a plain Json is not judged.
    QStringList unreadKeys() const;
    // "METHOD /route/{pattern}", the path when no route matched.
    QString routeLine() const;
    // The contract's breaches of this request: "METHOD route 500" for a server error, "METHOD path
    // 404" (or 405) when no route serves it, "METHOD route key" for each key never read.
    QStringList gaps() const;
    // A write (POST, PUT, PATCH, DELETE) answered below 400 that published no event to anyone and
    // did not say it changed nothing.
    bool untoldWrite() const;
};

// One realtime event the stand-in sent: to a user's inbox or sockets, or to a topic.
struct ContractEvent
{
    QString type;   // "task.changed", ...
    QString scope;
    QString target; // "user:<id>" or the topic
    bool stored = false; // kept in the durable inbox
};

// Every request routes answered and every event published, for a run's summary and verdict.
class ContractRecord
{
public:
    void addRequest(ContractRequest request) { _requests.append(std::move(request)); }
    void addEvent(ContractEvent event) { _events.append(std::move(event)); }
    // Events published for the request recorded last after its route had answered.
    void noteToldAfterwards(qsizetype events)
    {
        if (events > 0 && !_requests.isEmpty() && _requests.last().told >= 0)
            _requests.last().told += int(events);
    }
    const QList<ContractRequest>& requests() const { return _requests; }
    const QList<ContractEvent>& events() const { return _events; }
    void clear();

    // A few lines: counts by status class, the routes that broke the contract, the events by type,
    // and the write routes that told no other client (a report, not a breach).
    QStringList summary() const;
    // "METHOD route" of each write that published no event, with how often, sorted.
    QStringList untoldWrites() const;

private:
    QList<ContractRequest> _requests;
    QList<ContractEvent> _events;
};

// The known gaps a run may meet without failing (scripts/contract-allowed): one "METHOD route what"
// a line, as ContractRequest::gaps() words them; "#" starts a comment. A line "IGNORED METHOD route
// key # reason" names a key the service ignores on purpose: allowed for good, never stale. A line
// "UNTOLD METHOD route # reason" names a write route that tells no other client by design (a read
// sent as POST, telemetry, or a change only the writer's own view holds); any other write that
// told no one fails a run. Both kinds allow nothing without their reason.
class ContractAllowList
{
public:
    static ContractAllowList read(const QString& path, QString* error = nullptr);
    static ContractAllowList parse(const QString& text);
    bool allows(const QString& gap) const { return _entries.contains(gap) || _ignored.contains(gap); }
    bool ignores(const QString& gap) const { return _ignored.contains(gap); }
    const QStringList& entries() const { return _ordered; }
    // Whether "METHOD route" may answer a write without telling anyone.
    bool tellsNoOne(const QString& routeLine) const { return _untold.contains(routeLine); }
    // "METHOD route" of each UNTOLD line, with its reason.
    const QMap<QString, QString>& untold() const { return _untold; }

private:
    QSet<QString> _entries;
    QSet<QString> _ignored;
    QMap<QString, QString> _untold;
    QStringList _ordered;
};

} // namespace tolvik::devbackend
