#pragma once

#include "models/chat/threads/thread_row.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

enum class PullRequestStatus { open, draft, merged, closed };
enum class PullRequestCi { passed, failed, running };
enum class PullRequestReview { approved, changesRequested };

// A pull request a message reports (the "pr" object of its metadata).
struct PullRequest
{
    QString repo;
    qint64 number = 0;
    PullRequestStatus state = PullRequestStatus::open;
    QString title;
    std::optional<QString> url;
    std::optional<PullRequestCi> ci;
    std::optional<PullRequestReview> review;

    bool operator==(const PullRequest&) const = default;
};

// None unless "repo" is text, "number" an integer and "state" a known state.
std::optional<PullRequest> pullRequestOf(const ChatMessage& message);

struct PullRequestRow
{
    ThreadRowChip chip;
    QStringList lines; // "<repo>#<number>", then CI and review joined by " · "

    bool operator==(const PullRequestRow&) const = default;
};

// A failing check or a change request outranks the state of an open request.
PullRequestRow pullRequestRow(const PullRequest& pullRequest);

} // namespace tolvik
