#include "services/chat/outbox/outbox_core.h"

#include "utils/async/async_errors.h"
#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

namespace tolvik::detail {

std::optional<OutboxFile> outboxFileOf(const OutboxAccountKey& key)
{
    // The user id names a file only through the guard.
    const auto name = userFolderName(key.userId);
    if (!name)
        return std::nullopt;
    const QString base =
        key.baseDir ? *key.baseDir : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString folder = base + QLatin1String("/chat_outbox_v2");
    if (!makePrivateFolder(folder))
        return std::nullopt;
    return OutboxFile{folder + QLatin1String("/outbox_") + *name + QLatin1String(".json")};
}

QString outboxRowId(const Json& row)
{
    if (!row.is_object() || !row.contains("id"))
        return QString();
    const Json& id = row["id"];
    if (id.is_string())
        return qStringFromUtf8(id.get_ref<const std::string&>());
    return displayText(id);
}

void outboxLogIgnored(const char* what, const QString& why)
{
    logWarning("chat.outbox", QStringLiteral("[outbox] %1 failed: %2").arg(QLatin1String(what), why));
}

void outboxLogIgnored(const char* what, const std::exception_ptr& error)
{
    // The type only: messages may carry message text.
    // Not a std::exception: "unknown" says all there is.
    const std::exception* e = failureAs<std::exception>(error);
    const QString type = e ? QString::fromLatin1(typeid(*e).name()) : QStringLiteral("unknown");
    outboxLogIgnored(what, type);
}

bool outboxRenameOver(const QString& from, const QString& to)
{
    // QFile::rename refuses an existing target; POSIX rename replaces it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool outboxRemoveIfExists(const QString& path)
{
    QFile file(path);
    return !file.exists() || file.remove();
}

namespace {

std::optional<Json> outboxFilesDecode(const QByteArray& bytes)
{
    // Malformed UTF-8 is replaced, not fatal.
    return parseJson(QString::fromUtf8(bytes));
}

std::vector<Json> outboxFilesObjects(const Json& array)
{
    std::vector<Json> rows;
    for (const Json& item : array) {
        if (item.is_object())
            rows.push_back(item);
    }
    return rows;
}

} // namespace

OutboxNewestRows outboxReadNewest(const OutboxFile& file)
{
    if (QFile::exists(file.staging())) {
        QFile staging(file.staging());
        if (staging.open(QIODevice::ReadOnly)) {
            if (auto json = outboxFilesDecode(staging.readAll()); json && json->is_array())
                return {outboxFilesObjects(*json), false};
        }
        outboxLogIgnored("reading the staging file", QStringLiteral("unreadable"));
    }
    QFile queue(file.path);
    if (!queue.exists())
        return {};
    if (!queue.open(QIODevice::ReadOnly))
        throw std::runtime_error("the queue file could not be read");
    const QByteArray bytes = queue.readAll();
    const QString text = QString::fromUtf8(bytes);
    const auto json = parseJson(text);
    if (json && json->is_array())
        return {outboxFilesObjects(*json), false};
    if (!json)
        outboxLogIgnored("decoding the queue file", QStringLiteral("not JSON"));
    return {salvageOutboxRows(text), true};
}

bool outboxWriteRows(const OutboxFile& file, const std::vector<Json>& rows)
{
    Json array = Json::array();
    for (const Json& row : rows)
        array.push_back(row);
    // The staging file itself is written whole or not at all.
    if (!AtomicFile::write(file.staging(), toJsonBytes(array), kPrivateFileMode))
        return false;
    return outboxRenameOver(file.staging(), file.path);
}

OutboxEdit outboxEditRows(const OutboxFile& file, const OutboxRowChange& change)
{
    OutboxNewestRows read;
    try {
        read = outboxReadNewest(file);
    } catch (const std::exception&) {
        return OutboxEdit::failed;
    }
    auto changed = change(std::move(read.rows));
    if (!changed)
        return OutboxEdit::unchanged;
    bool ok = true;
    if (!changed->empty()) {
        Json array = Json::array();
        for (const Json& row : *changed)
            array.push_back(row);
        ok = AtomicFile::write(file.staging(), toJsonBytes(array), kPrivateFileMode);
        if (ok && read.rescued && QFile::exists(file.path) && !outboxRenameOver(file.path, file.corrupt()))
            outboxLogIgnored("quarantining a rescued file", QStringLiteral("rename refused"));
        ok = ok && outboxRenameOver(file.staging(), file.path);
    } else {
        ok = outboxRemoveIfExists(file.staging()) && outboxRemoveIfExists(file.path);
    }
    if (ok)
        return OutboxEdit::written;
    return outboxRemoveIfExists(file.staging()) ? OutboxEdit::failed : OutboxEdit::unknown;
}

} // namespace tolvik::detail
