#pragma once

#include "json_util.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik::devbackend {

class Store;

// Documents are kept in the meta table as "document:<id>", with one list of
// ids per team ("documents:team:<team>", newest first).
bool documentRoutesMember(Store& store, const QString& teamId, const QString& userId);
void documentRoutesIndex(Store& store, const QString& teamId, const QString& id);
QList<Json> documentRoutesOfTeam(Store& store, const QString& teamId);
// Whether the user may read the document: its owner, a member of its team unless the page is
// private, or one a live grant on it reaches (any permission). Every route that answers a
// document, or a record naming one, keeps this rule.
bool documentRoutesCanRead(Store& store, const Json& document, const QString& userId);
// Whether the user may change it: its own people as above, or an "edit" or "manage" grant.
bool documentRoutesCanWrite(Store& store, const Json& document, const QString& userId);
// The best permission the live grants on the document give the user; empty when none does.
QString documentRoutesGrant(Store& store, const Json& document, const QString& userId);
// The document of that id when the user may read it (the entity look-ups).
std::optional<Json> entityRoutesDocument(Store& store, const QString& id, const QString& userId);

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

struct ApiContext;

// The stored row of a document, none when unknown.
std::optional<Json> documentRoutesRead(Store& store, const QString& id);
void documentRoutesWrite(Store& store, const Json& document);
// The hex SHA-256 of a content, as saves compare it.
QString documentRoutesContentHash(const QString& content);
// Tells the owner and every member of the document's team that it changed ("documents.changed":
// "document_id", "action", "team_id", "updated_at", "actor_id" and the row summary under "doc"),
// and "library.changed" ("workspace_id") for a change of the library's shape.
void documentRoutesPublishChanged(ApiContext& context, const Json& document, const QString& change,
                                  const QString& actorId = QString());
// The same events to the people named only (a share's grantees and owner).
void documentRoutesPublishChangedTo(ApiContext& context, const Json& document, const QString& change,
                                    const QString& actorId, const QStringList& people);
// An imported document's source as its next refresh reads it: {"title", "content"} for a source
// that changed, {"removed": true} for one that is gone. None recorded: the source is as the
// document last read it.
void standInSetImportSource(Store& store, const QString& documentId, const Json& source);

} // namespace tolvik::devbackend
