#include "models/chat/agents/pull_request_row.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<PullRequest> pullRequestOf(const ChatMessage& message)
{
    const Json* pr = message.metadata ? JsonRead::object(*message.metadata, "pr") : nullptr;
    if (!pr)
        return std::nullopt;
    const auto repo = JsonRead::text(*pr, "repo");
    const auto number = JsonRead::integer(*pr, "number");
    const auto state = JsonRead::text(*pr, "state");
    if (!repo || !number || !state)
        return std::nullopt;
    PullRequest out;
    out.repo = *repo;
    out.number = *number;
    if (*state == u"open")
        out.state = PullRequestStatus::open;
    else if (*state == u"draft")
        out.state = PullRequestStatus::draft;
    else if (*state == u"merged")
        out.state = PullRequestStatus::merged;
    else if (*state == u"closed")
        out.state = PullRequestStatus::closed;
    else
        return std::nullopt;
    out.title = JsonRead::text(*pr, "title").value_or(QString());
    if (auto url = JsonRead::text(*pr, "url"); url && !url->isEmpty())
        out.url = url;
    const auto ci = JsonRead::text(*pr, "ci");
    if (ci == u"passed")
        out.ci = PullRequestCi::passed;
    else if (ci == u"failed")
        out.ci = PullRequestCi::failed;
    else if (ci == u"running")
        out.ci = PullRequestCi::running;
    const auto review = JsonRead::text(*pr, "review");
    if (review == u"approved")
        out.review = PullRequestReview::approved;
    else if (review == u"changes_requested")
        out.review = PullRequestReview::changesRequested;
    return out;
}

PullRequestRow pullRequestRow(const PullRequest& pullRequest)
{
    const bool terminal =
        pullRequest.state == PullRequestStatus::merged || pullRequest.state == PullRequestStatus::closed;
    PullRequestRow out;
    switch (pullRequest.state) {
    case PullRequestStatus::open: out.chip = {QStringLiteral("Open"), QStringLiteral("running")}; break;
    case PullRequestStatus::draft: out.chip = {QStringLiteral("Draft"), QStringLiteral("neutral")}; break;
    case PullRequestStatus::merged: out.chip = {QStringLiteral("Merged"), QStringLiteral("success")}; break;
    case PullRequestStatus::closed: out.chip = {QStringLiteral("Closed"), QStringLiteral("neutral")}; break;
    }
    if (!terminal && pullRequest.ci == PullRequestCi::failed)
        out.chip = {QStringLiteral("CI failed"), QStringLiteral("failure")};
    else if (!terminal && pullRequest.review == PullRequestReview::changesRequested)
        out.chip = {QStringLiteral("Changes requested"), QStringLiteral("failure")};

    QStringList details;
    if (pullRequest.ci) {
        switch (*pullRequest.ci) {
        case PullRequestCi::passed: details << QStringLiteral("CI passed"); break;
        case PullRequestCi::failed: details << QStringLiteral("CI failed"); break;
        case PullRequestCi::running: details << QStringLiteral("CI running"); break;
        }
    }
    if (pullRequest.review) {
        details << (*pullRequest.review == PullRequestReview::approved ? QStringLiteral("Approved")
                                                                       : QStringLiteral("Changes requested"));
    }
    details.removeAll(out.chip.label);
    out.lines = {pullRequest.repo + QLatin1Char('#') + QString::number(pullRequest.number),
                 details.join(QStringLiteral(" · "))};
    return out;
}

} // namespace tolvik
