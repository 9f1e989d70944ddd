#pragma once

#include "models/chat/messages/poll.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// Why a poll request gave no answer.
enum class PollFailure {
    unreachable, // the backend was not reached, or the failure says nothing about the poll
    notFound,    // the backend knows no such poll (yet)
    refused,     // the backend refused with another status
};

// A poll request's answer, or why there is none.
template <typename T>
struct PollAnswer
{
    std::optional<T> value;
    PollFailure failure = PollFailure::unreachable;
};

// The signed-in account's polls as the poll bubbles and the votes page use them: read, vote,
// voters and the changes announced for a poll. Requests never throw: a failure is an answer.
class PollStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The poll as the backend holds it now.
    virtual QCoro::Task<PollAnswer<Poll>> read(QString pollId) = 0;
    // selected false takes the vote back; answers the poll after the vote.
    virtual QCoro::Task<PollAnswer<Poll>> vote(QString optionId, QString pollId, bool selected) = 0;
    virtual QCoro::Task<PollAnswer<PollVoters>> voters(QString pollId) = 0;
    // The last answer of the poll kept for the viewer, if any.
    virtual std::optional<Poll> held(const QString& pollId) const = 0;
    // Starts following the account's poll changes (once; later calls do nothing).
    virtual void followChanges() = 0;

Q_SIGNALS:
    void pollChanged(const QString& pollId);
};

} // namespace tolvik
