#include "models/connectors/github_names.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

// Anchored as a whole: a bare "$" would also accept a trailing line break.
bool githubNameMatches(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

} // namespace

QString normalizeGitHubLogin(const QString& text)
{
    QString login = text.trimmed();
    if (login.startsWith(QLatin1Char('@')))
        login.remove(0, 1);
    return login;
}

bool isValidGitHubLogin(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9]|-(?=[A-Za-z0-9])){0,38}$")));
    return githubNameMatches(pattern, text);
}

bool isValidWorkflowFile(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^[A-Za-z0-9._-]+\\.ya?ml$")));
    return githubNameMatches(pattern, text);
}

bool isValidRepoFullName(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$")));
    return githubNameMatches(pattern, text);
}

} // namespace tolvik
