#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class DioClient;
class SearchService;

// A task or document the web editor may link to.
struct LinkableEntity
{
    QString id;   // the id a link to it uses
    QString kind; // "task" or "document"
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> matchReason;

    // "id", "kind", "title", "subtitle", "matchReason"; none as null.
    Json toJson() const;
    bool operator==(const LinkableEntity&) const = default;
};

// An editor image upload that was refused before or after sending; the
// message goes back to the editor as it stands.
class EditorUploadError : public std::runtime_error
{
public:
    explicit EditorUploadError(const QString& message);
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The text that refuses an image for the editors, or none: only PNG, JPEG,
// GIF, WebP and AVIF, not empty, at most 10 MiB.
std::optional<QString> editorImageRejection(const QString& mimeType, qint64 byteCount);

// What the web editors ask of the app: image uploads into a document or a
// task, and the link search. Uploads go out once with the session's current
// token (no refresh, no retry) and store nothing here. Only the latest link
// search of the editors is answered: a newer one aborts the older.
class EditorHostService
{
public:
    static constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
    static constexpr qint64 kUploadTimeoutMs = 30000;
    static constexpr int kLinkSearchLimit = 16;

    // Speaks with `tokens` (its account's; none: nobody's, so nothing is sent), over its own
    // SearchService and a fresh client with the upload time-outs.
    explicit EditorHostService(std::function<std::optional<QString>()> tokens);
    // `search` or `uploads` none: as above.
    EditorHostService(std::function<std::optional<QString>()> tokens, std::unique_ptr<SearchService> search,
                      std::unique_ptr<DioClient> uploads);
    ~EditorHostService();
    EditorHostService(const EditorHostService&) = delete;
    EditorHostService& operator=(const EditorHostService&) = delete;

    // The stored image's address. Fails with EditorUploadError, or with the
    // client's DioException when the backend refuses.
    [[nodiscard]] QCoro::Task<QString> uploadDocumentImage(QByteArray bytes, QString documentId, QString mimeType,
                                                           QString fileName);
    [[nodiscard]] QCoro::Task<QString> uploadTaskImage(QByteArray bytes, QString mimeType, QString fileName,
                                                       QString taskId);
    // Kinds "task" and "document"; other kinds are not searched for.
    [[nodiscard]] QCoro::Task<QList<LinkableEntity>> searchLinkable(QString query, QStringList kinds,
                                                                    std::optional<QString> workspaceId);

private:
    [[nodiscard]] QCoro::Task<QString> upload(QByteArray bytes, QString path, QString mimeType, QString fileName);

    std::function<std::optional<QString>()> _tokens;
    std::unique_ptr<SearchService> _search;
    std::unique_ptr<DioClient> _uploads;
};

} // namespace tolvik
