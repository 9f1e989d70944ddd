#include "models/library/library_records.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QLoggingCategory>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibraryRecords, "tolvik.library.records")

constexpr std::array<std::pair<LibraryLens, const char*>, 5> kLensNames{{
    {LibraryLens::wiki, "wiki"},
    {LibraryLens::mine, "mine"},
    {LibraryLens::source, "source"},
    {LibraryLens::archive, "archive"},
    {LibraryLens::trash, "trash"},
}};

} // namespace

QString libraryLensName(LibraryLens lens)
{
    for (const auto& [member, name] : kLensNames)
        if (member == lens)
            return QString::fromLatin1(name);
    return QStringLiteral("wiki");
}

LibraryLens libraryLensParse(const std::optional<QString>& text)
{
    if (text)
        for (const auto& [member, name] : kLensNames)
            if (*text == QLatin1String(name))
                return member;
    return LibraryLens::wiki;
}

LibraryPage LibraryPage::fromJson(const Json& data)
{
    LibraryPage page;
    if (const Json* items = JsonRead::field(data, "items"); items && items->is_array()) {
        page.items.reserve(static_cast<qsizetype>(items->size()));
        for (const Json& item : *items) {
            if (!item.is_object())
                continue;
            try {
                page.items.append(LibraryNode::fromJson(item));
            } catch (const std::exception& error) {
                // One unreadable row must not hide the level.
                qCDebug(lcLibraryRecords) << "skipped a tree row:" << error.what();
            }
        }
    }
    page.nextCursor = JsonRead::text(data, "next_cursor");
    if (const Json* labels = JsonRead::field(data, "labels"); labels && labels->is_array()) {
        QStringList read;
        for (const Json& entry : *labels)
            if (std::optional<QString> label = JsonRead::text(entry, "label"))
                read.append(*std::move(label));
        page.labels = std::move(read);
    }
    return page;
}

DisclosureRequired::DisclosureRequired(QString message, qint64 readersGained)
    : _message(message.isEmpty() ? QString::fromLatin1(kDefaultMessage) : std::move(message)),
      _readersGained(readersGained), _what(toString().toStdString())
{
}

QString DisclosureRequired::toString() const
{
    return QStringLiteral("DisclosureRequired(%1): %2").arg(_readersGained).arg(_message);
}

const char* DisclosureRequired::what() const noexcept
{
    return _what.c_str();
}

SimilarDocument SimilarDocument::fromJson(const Json& value)
{
    SimilarDocument similar;
    if (const Json* id = JsonRead::field(value, "document_id"))
        similar.documentId = id->is_string() ? QString::fromStdString(id->get<std::string>())
                                             : QString::fromStdString(id->dump());
    if (const Json* title = JsonRead::field(value, "title"))
        similar.title = title->is_string() ? QString::fromStdString(title->get<std::string>())
                                           : QString::fromStdString(title->dump());
    else
        similar.title = QStringLiteral("Untitled");
    similar.archived = JsonRead::boolean(value, "archived") == true;
    similar.likely = JsonRead::boolean(value, "likely") == true;
    if (std::optional<QString> settled = JsonRead::text(value, "settled");
        settled == QLatin1String("keep_both") || settled == QLatin1String("link"))
        similar.settled = std::move(settled);
    return similar;
}

DocumentClassification DocumentClassification::kindAndRole(std::optional<QString> kind, std::optional<QString> role)
{
    DocumentClassification change;
    change.kind = std::move(kind);
    change.role = std::move(role);
    change.kindGiven = true;
    change.roleGiven = true;
    return change;
}

DocumentClassification DocumentClassification::labelOnly(std::optional<QString> label)
{
    DocumentClassification change;
    change.label = std::move(label);
    change.labelGiven = true;
    return change;
}

DocumentClassification DocumentClassification::lifecycleOnly(std::optional<QString> lifecycle)
{
    DocumentClassification change;
    change.lifecycle = std::move(lifecycle);
    change.lifecycleGiven = true;
    return change;
}

Json DocumentClassification::toBody() const
{
    const auto textOrNull = [](const std::optional<QString>& value) {
        return value ? Json(value->toStdString()) : Json();
    };
    Json body = Json::object();
    if (kindGiven)
        body["kind"] = textOrNull(kind);
    if (roleGiven)
        body["role"] = textOrNull(role);
    if (labelGiven)
        body["label"] = textOrNull(label);
    if (lifecycleGiven)
        body["lifecycle"] = textOrNull(lifecycle);
    return body;
}

OrganiseStart OrganiseStart::fromJson(const Json& data)
{
    OrganiseStart start;
    start.started = JsonRead::boolean(data, "started") == true;
    start.message = JsonRead::text(data, "message").value_or(QString());
    if (std::optional<QString> room = JsonRead::text(data, "room_id"); room && !room->isEmpty())
        start.roomId = std::move(room);
    return start;
}

} // namespace tolvik
