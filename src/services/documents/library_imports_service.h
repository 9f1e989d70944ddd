#pragma once

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// A failed imports call, with the text to show.
class LibraryImportException : public std::exception
{
public:
    explicit LibraryImportException(QString detail);
    const QString& detail() const { return _detail; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _detail;
    QByteArray _what;
};

// The user's imports of outside sources into the library: the list, removal,
// and the Google Drive and Notion syncs. Every failure is a LibraryImportException.
class LibraryImportsService
{
public:
    explicit LibraryImportsService(BackendJsonClient client);

    // GET "/imports/": the objects under "imports", Linear rows left out.
    [[nodiscard]] QCoro::Task<QList<Json>> list(std::optional<QString> teamId = std::nullopt);
    // DELETE "/imports/<id>": the answer's "effect", "Removed" without one.
    [[nodiscard]] QCoro::Task<QString> remove(QString importId);
    // POST "/imports/google-drive": the answer's "effect", "Syncing Google Drive" without one.
    [[nodiscard]] QCoro::Task<QString> syncGoogleDrive(std::optional<QString> googleEmail);
    // POST "/imports/notion": the answer's "effect", "Syncing Notion" without one.
    [[nodiscard]] QCoro::Task<QString> syncNotion();

    // The rows of one answer to the list call.
    static QList<Json> rowsOf(const Json& answer);
    // The detail text of any failure of these calls.
    static QString detailOf(const std::exception& error);

private:
    BackendJsonClient _client;
};

} // namespace tolvik
