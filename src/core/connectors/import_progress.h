#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Applies an "import.progress" event to import rows: when the event's
// "import_id" names some row's "id", a new list in which every row of that id
// takes the event's "status", "import_phase", "files_processed", "file_count"
// and "error_message" where the event has them (null copied as null); none
// when no row is named.
std::optional<QList<Json>> applyImportProgress(const QList<Json>& rows, const Json& event);
// Drops the rows of `importId` that are no longer pending or in progress.
QList<Json> withoutFinishedImport(const QList<Json>& rows, const QString& importId);
// The "github" rows still pending or in progress, in their order.
QList<Json> runningGitHubImports(const QList<Json>& rows);
// "pending" or "in_progress".
bool isRunningImport(const Json& row);
// Whether `sourceRef` names the repository `fullName` as a whole name: found
// ignoring case with no name character (letter, digit, ".", "_", "-") right
// before or after it, so "acme/api" is not "acme/api-gateway".
bool importRefNamesRepository(const QString& sourceRef, const QString& fullName);

} // namespace tolvik
