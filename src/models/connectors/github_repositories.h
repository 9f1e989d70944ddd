#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One repository the workspace's installations make visible; never cached.
struct GitHubRepository
{
    QString fullName;
    bool isPrivate = false;
    std::optional<QString> defaultBranch; // as received, an empty text included

    static GitHubRepository fromJson(const Json& json);
    // The object elements of the page's "repositories" array.
    static QList<GitHubRepository> listFromJson(const Json& page);
    bool operator==(const GitHubRepository&) const = default;
};

// One answer of the repository search; no `next` means the last page.
struct GitHubRepositoryPage
{
    QList<GitHubRepository> repositories;
    std::optional<QString> next;

    static GitHubRepositoryPage fromJson(const Json& json);
    bool operator==(const GitHubRepositoryPage&) const = default;
};

} // namespace tolvik
