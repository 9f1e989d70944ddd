#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The contract between the app and the stand-in, kept as it runs. Routes read bodies through
// RequestBody (request_body.h, from requestObject/requestJson/parseRequestBody), which notes every
// key looked up and answers a key that is not there with a 422 naming it; Router::answerGuarded
// turns anything a route throws into a logged 500 kept as the request's fault. (Everywhere a JSON
// read past a const object's keys throws std::logic_error: src/utils/json/nlohmann_header.cmake.)
// The page tour and every journey judge the record step by step and print its summary: a 5xx, a
// path no route serves, or a key the app sent that its route never read fails the run unless
// scripts/contract-allowed lists the gap; a journey expects a 4xx with "METHOD path -> status" in
// context.expectedHttp. scripts/check-contract (the contract_allowed test, after every journey)
// fails on an entry no run meets any more, so the list only shrinks. tolvik_devbackend_tests sends
// every route bodies without each key it reads (route_bodies_test.cpp) and walks the demo seed for
// dangling ids (demo_seed_ids_test.cpp; its known ones are the list's "SEED" lines).

namespace tolvik::devbackend {

// One request a route answered (or no route did), as the contract record keeps it.
struct ContractRequest
{
    QByteArray method;
    QString path;          // as sent, without the query
    QString route;         // the matched pattern ("/api/v1/rooms/{room}"); empty when none matched
    int status = 0;
    QStringList sentKeys;  // top-level keys of a JSON object body, in the order sent
    QStringList readKeys;  // those the route looked up (sent or not), sorted
    bool readWhole = false;
    QString fault;         // what escaped the route ("json precondition failed: ..."); empty when nothing did

    // Keys the client sent that the route never looked at.
    QStringList unreadKeys() const;
    // "METHOD /route/{pattern}", the path when no route matched.
    QString routeLine() const;
    // The contract's breaches of this request: "METHOD route 500" for a server error, "METHOD path
    // 404" (or 405) when no route serves it, "METHOD route key" for each key never read.
    QStringList gaps() const;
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
    const QList<ContractRequest>& requests() const { return _requests; }
    const QList<ContractEvent>& events() const { return _events; }
    void clear();

    // A few lines: counts by status class, the routes that broke the contract, the events by type.
    QStringList summary() const;

private:
    QList<ContractRequest> _requests;
    QList<ContractEvent> _events;
};

// The known gaps a run may meet without failing (scripts/contract-allowed): one "METHOD route what"
// a line, as ContractRequest::gaps() words them; "#" starts a comment.
class ContractAllowList
{
public:
    static ContractAllowList read(const QString& path, QString* error = nullptr);
    static ContractAllowList parse(const QString& text);
    bool allows(const QString& gap) const { return _entries.contains(gap); }
    const QStringList& entries() const { return _ordered; }

private:
    QSet<QString> _entries;
    QStringList _ordered;
};

} // namespace tolvik::devbackend
