#pragma once

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A write of an area without a write chain of its own (a cycle's rename, ...) that is kept like a
// task's: journaled with its idempotency key before it goes out, and, when no answer comes, left
// in the account's write queue for the replay to send once the backend answers again.
struct KeptWrite
{
    // What the write is about ("cycle:<id>"): writes of one entity go out in the order made.
    QString entity;
    QByteArray method = "PATCH";
    // The client's base path and the path after it (variable segments through pathPart).
    QString basePath = QStringLiteral("/api/v1");
    QString path;
    Json query;
    std::optional<Json> body;
    // The key it goes out under (a create named by the client's own key); none: a fresh one.
    std::optional<QString> idempotencyKey;
    // A create of a thing the server names: the id it goes by here until the answer's "data"."id"
    // gives the server's. Writes of the entity queued behind it then go out under that id.
    std::optional<QString> localId;
};

// The kept writes still waiting in the queue, oldest first (a local id's later writes under it).
using KeptWritesRead = std::function<QCoro::Task<QList<KeptWrite>>()>;

// The server's id in a create's answer: "data"."id", else "id"; none without a text one.
std::optional<QString> keptCreatedId(const Json& answer);
// `path` with each whole segment `from` made `to`.
QString keptPathRenamed(const QString& path, const QString& from, const QString& to);

// Sends a kept write: the answer as it came (any status), or none when no answer came and the
// write waits in the queue. Throws when the write could be kept nowhere.
using KeptWriteSend = std::function<QCoro::Task<std::optional<BackendAnswer>>(KeptWrite)>;

// A service's write, kept through `keep` when it is set, else sent straight through `client`
// (whose base path it then uses): the decoded body of a 2xx (null when empty), none when it was
// kept without an answer; any other answer throws as the client's calls do.
[[nodiscard]] QCoro::Task<std::optional<Json>> sendKeptWrite(KeptWriteSend keep, BackendJsonClient client,
                                                             KeptWrite write);

} // namespace tolvik
