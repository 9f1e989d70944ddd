#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Editors are tracked per project: the folder read from a window title and
// the git checkout (and branch) that holds a folder.

bool isIdeApp(const QString& appId, const std::optional<QString>& appName = std::nullopt,
              const std::optional<QString>& title = std::nullopt);
std::optional<QString> ideFolderFromTitle(const QString& appId, const std::optional<QString>& title,
                                          const std::optional<QString>& appName = std::nullopt);

struct GitCheckout
{
    std::optional<QString> branch; // none when detached or unreadable
    QString repo;
    QString root;
    bool operator==(const GitCheckout&) const = default;
};

// Looks at most 40 folders up from `folder`. Touches the disk.
std::optional<GitCheckout> gitCheckoutOf(const QString& folder);
std::optional<QString> branchFromHead(const QString& head);

} // namespace tolvik
