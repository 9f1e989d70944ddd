// Rows of the task cache as a damaged or older file may hold them: a cached task's "json_data"
// and a queued write's payload. A task that decodes is written back as the same row; a queued
// payload that decodes never sends its private keys (the ETag and the stamp it was made on).
#include "support/fuzz_support.h"

#include "database/tasks/task_cache_helper.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void taskCacheRowsFuzzTask(const QString& text)
{
    QList<tolvik::Task> tasks;
    try {
        tasks = tolvik::TaskCacheHelper::_parseTasksFromRows({text});
    } catch (const tolvik::TaskFormatError&) {
        return;
    } catch (const std::runtime_error&) {
        // Not JSON at all.
        return;
    }
    if (tasks.size() != 1)
        tolvik::fuzz::fail("one row decodes to one task", text);
    const QList<tolvik::CacheRow> rows = tolvik::TaskCacheHelper::_rows(tasks, QStringLiteral("w"), QStringLiteral("u"));
    const QString written = rows.first().value(QStringLiteral("json_data")).asText().value_or(QString());
    try {
        const QList<tolvik::Task> back = tolvik::TaskCacheHelper::_parseTasksFromRows({written});
        if (!(back.first() == tasks.first()))
            tolvik::fuzz::fail("a cached task's row reads back as the same task", written);
    } catch (const std::exception& error) {
        tolvik::fuzz::fail("a cached task's row reads back", QString::fromUtf8(error.what()) + QStringLiteral(": ") + written);
    }
}

void taskCacheRowsFuzzQueue(const QString& text)
{
    const QList<tolvik::SqlValue> columns{QStringLiteral("update_u_t1"), QStringLiteral("update"), text,
                                          QStringLiteral("pending"), 0, tolvik::SqlValue(nullptr),
                                          QStringLiteral("2024-05-01T10:00:00.000"), QStringLiteral("u")};
    // A payload that does not read comes back as null, never as an error: the replay must go on.
    const tolvik::TaskQueueRow row = tolvik::TaskCacheHelper::queueRowFromColumns(columns);
    if (!row.payload.is_object()) {
        if (!row.payload.is_null() || !row.taskId().isEmpty() || row.etag())
            tolvik::fuzz::fail("an unreadable queued payload reads as null with no task or ETag", text);
        return;
    }
    (void)row.taskId();
    (void)row.kind();
    const std::optional<QString> etag = row.etag();
    (void)row.madeFrom();
    const tolvik::Json body = row.sendablePayload();
    if (!body.is_object() || body.contains(tolvik::kQueuedEtagKey) || body.contains(tolvik::kQueuedMadeFromKey))
        tolvik::fuzz::fail("a queued payload is sent without its private keys", text);
    tolvik::Json stripped = row.payload;
    if (tolvik::stripQueuedEtag(stripped) != etag)
        tolvik::fuzz::fail("stripping the private key gives the row's ETag", text);
    stripped.erase(tolvik::kQueuedMadeFromKey);
    if (stripped != body)
        tolvik::fuzz::fail("the sent body is the payload less its private keys", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    taskCacheRowsFuzzTask(text);
    taskCacheRowsFuzzQueue(text);
    return 0;
}
