#include "models/connectors/github_repositories.h"

#include "models/common/record_json.h"
#include "models/connectors/github_records_json.h"

namespace tolvik {

GitHubRepository GitHubRepository::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubRepository repository;
    repository.fullName = record_json::textOr(json, "full_name", QString());
    repository.isPrivate = record_json::trueOnly(json, "private");
    repository.defaultBranch = record_json::optionalText(json, "default_branch");
    return repository;
}

QList<GitHubRepository> GitHubRepository::listFromJson(const Json& page)
{
    record_json::requireObject(page);
    return github_json::objectList<GitHubRepository>(page, "repositories");
}

GitHubRepositoryPage GitHubRepositoryPage::fromJson(const Json& json)
{
    GitHubRepositoryPage page;
    page.repositories = GitHubRepository::listFromJson(json);
    page.next = record_json::optionalText(json, "next");
    if (page.next && page.next->isEmpty())
        page.next.reset();
    return page;
}

} // namespace tolvik
