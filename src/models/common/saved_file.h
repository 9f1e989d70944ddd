#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Where a save went.
struct SavedFile
{
    std::optional<QString> path; // none: nothing was written
    QString location;            // "Downloads" or "App Documents folder"
    QString name;                // the cleaned name asked for, before any " (n)"
};

// Where downloads are saved.
struct DownloadSaveServiceOptions
{
    std::optional<QString> downloadsFolder; // none: the user's Downloads folder, when it exists
    std::optional<QString> documentsFolder; // none: "documents" under the app's data folder
};

} // namespace tolvik
