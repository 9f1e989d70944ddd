#include "widgets/chat/threads/pull_request_thread_row.h"

#include "widgets/display/web_link.h"

#include <QUrl>

namespace tolvik {

bool isPullRequestWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

ThreadRowInputs pullRequestThreadRowInputs(const PullRequest& pullRequest, bool runHead)
{
    const PullRequestRow facts = pullRequestRow(pullRequest);
    ThreadRowInputs row;
    row.kind = ThreadRowKind::pr;
    row.ring = ThreadRowState{QStringLiteral("idle")};
    row.title = pullRequest.title.isEmpty()
                    ? pullRequest.repo + QLatin1Char('#') + QString::number(pullRequest.number)
                    : pullRequest.title;
    row.chip = facts.chip;
    row.meta = facts.lines;
    row.runHead = runHead;
    row.key = QStringLiteral("pull-request-row");
    if (pullRequest.url && isPullRequestWebAddress(*pullRequest.url)) {
        const QString url = pullRequest.url->trimmed();
        row.linkAction = [url] { openWebLink(url); };
        row.linkLabel = QStringLiteral("Open PR");
    }
    return row;
}

} // namespace tolvik
