#include "models/computers/terminal_answers.h"

#include "models/common/record_json.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QStringList>

namespace tolvik {

namespace {

namespace rj = record_json;

} // namespace

std::optional<TerminalCapacityRefusal> TerminalCapacityRefusal::fromRefusal(std::optional<int> status,
                                                                            const QString& code,
                                                                            const QString& message,
                                                                            const Json& details)
{
    if (status != 409 || code != QLatin1String("preferred_computer_at_capacity"))
        return std::nullopt;
    TerminalCapacityRefusal refusal;
    refusal.message = message;
    if (const Json* holders = JsonRead::field(details, "holders"); holders && holders->is_array()) {
        for (const Json& item : *holders) {
            const std::optional<QString> id = JsonRead::text(item, "execution_id");
            if (!item.is_object() || !id)
                continue;
            refusal.holders.append(TerminalCapacityHolder{*id, rj::optionalText(item, "started_at"),
                                                          rj::optionalText(item, "task_title")});
        }
    }
    refusal.heldByOthers = rj::wholeNumber(details, "held_by_others");
    return refusal;
}

TerminalDiff TerminalDiff::fromJson(const Json& object)
{
    TerminalDiff diff;
    diff.diff = rj::textOr(object, "diff", QString());
    diff.truncated = rj::trueOnly(object, "truncated");
    diff.folder = rj::textOr(object, "folder", QString());
    diff.sharedWith = rj::wholeNumber(object, "shared_with");
    diff.message = rj::textOr(object, "message", QString());
    return diff;
}

std::optional<QString> TerminalDiff::sharedNote() const
{
    if (sharedWith == 0)
        return std::nullopt;
    const bool one = sharedWith == 1;
    const QString count = one ? QStringLiteral("1 other live session")
                              : QString::number(sharedWith) + QStringLiteral(" other live sessions");
    return count + QStringLiteral(" also ") + (one ? QStringLiteral("runs") : QStringLiteral("run"))
           + QStringLiteral(" in ") + (folder.isEmpty() ? QStringLiteral("this folder") : folder)
           + QStringLiteral(", so these changes are theirs too.");
}

TerminalFolder TerminalFolder::fromJson(const Json& object)
{
    TerminalFolder folder;
    rj::optionalText(object, "path"); // strict, not kept
    folder.more = rj::wholeNumber(object, "more");
    if (const Json* entries = rj::optionalList(object, "entries")) {
        for (const Json& item : *entries) {
            const std::optional<QString> name = JsonRead::text(item, "name");
            if (!item.is_object() || !name)
                continue;
            folder.entries.append(TerminalFolderEntry{*name, rj::textOr(item, "type", QStringLiteral("other")),
                                                      rj::wholeNumber(item, "size")});
        }
    }
    return folder;
}

TerminalFileText TerminalFileText::fromJson(const Json& object, const QString& path)
{
    TerminalFileText file;
    file.name = rj::textOr(object, "name", terminalPathName(path));
    file.size = rj::wholeNumber(object, "size");
    file.text = rj::optionalText(object, "text");
    file.truncated = rj::flagOr(object, "truncated", false);
    return file;
}

std::optional<ExecutionEvent> ExecutionEvent::fromJson(const Json& value)
{
    const std::optional<qint64> sequence = JsonRead::integer(value, "sequence");
    if (!value.is_object() || !sequence)
        return std::nullopt;
    ExecutionEvent event;
    event.sequence = *sequence;
    event.eventType = rj::textOr(value, "event_type", QString());
    if (const Json* payload = JsonRead::object(value, "payload"))
        event.payload = *payload;
    if (const std::optional<QString> created = rj::optionalText(value, "created_at"))
        event.createdAt = parseIsoLenient(*created);
    return event;
}

QString ExecutionEvent::description() const
{
    for (const char* key : {"detail", "reason", "summary", "prompt", "type"}) {
        const Json* value = JsonRead::field(payload, key);
        if (!value)
            continue;
        if (value->is_string())
            return QString::fromStdString(value->get<std::string>());
        break;
    }
    if (payload.size() == 1) {
        const auto only = payload.begin();
        const QString key = QString::fromStdString(only.key());
        if (only->is_string())
            return key + QStringLiteral(": ") + QString::fromStdString(only->get<std::string>());
        if (only->is_number())
            return key + QStringLiteral(": ") + QString::fromStdString(only->dump());
    }
    QStringList keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys.join(QStringLiteral(", "));
}

QString busyRetryText(const std::optional<QString>& retryAt)
{
    const std::optional<Instant> at = retryAt ? parseIsoLenient(*retryAt) : std::nullopt;
    if (!at)
        return QStringLiteral("Try again in a few minutes");
    return QStringLiteral("Wendo tries again at ") + messageTimeOfDay(*at);
}

QString attachmentTooLarge(const QString& fileName)
{
    return fileName + QStringLiteral(" is larger than 10 MB, the most a terminal accepts.");
}

QString terminalPathName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace tolvik
