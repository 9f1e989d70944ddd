#include "models/dashboard/attention_item.h"

#include "core/chat/chat_preview_text.h"
#include "models/chat/media/chat_media_url.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <array>

namespace tolvik {

namespace {

constexpr std::array<const char*, 12> attentionAnswerWires{"not_mine", "redirect",   "add",  "done",
                                                           "not_important", "wrong", "handle", "more",
                                                           "waiting_on", "task",     "later", "ask"};
constexpr std::array<const char*, 6> attentionKindWires{"decide", "unblock", "answer", "review", "look", "start"};
constexpr std::array<const char*, 6> attentionKindLabels{"Decide", "Unblock", "Answer", "Review", "Look", "Start"};
constexpr std::array<const char*, 9> attentionSourceWires{"approval",     "ask_user",   "goal_review",
                                                          "blocker",      "task_confirm", "wendo_item",
                                                          "assignment",   "invite",     "skill_review"};

template<std::size_t N>
int attentionWireIndex(const Json& value, const std::array<const char*, N>& wires)
{
    if (!value.is_string())
        return -1;
    const std::string& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == wires[i])
            return int(i);
    }
    return -1;
}

template<typename E, std::size_t N>
std::optional<E> attentionWireValue(const Json& value, const std::array<const char*, N>& wires)
{
    const int index = attentionWireIndex(value, wires);
    return index < 0 ? std::nullopt : std::optional<E>(static_cast<E>(index));
}

template<typename E, std::size_t N>
QString attentionWireText(E value, const std::array<const char*, N>& wires)
{
    return QString::fromLatin1(wires[static_cast<std::size_t>(value)]);
}

// A string of at least one character (a lone blank counts).
std::optional<QString> attentionItemText(const Json& value, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(value, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

QString attentionItemPlainText(const Json& value, std::string_view key)
{
    return JsonRead::text(value, key).value_or(QString());
}

bool attentionItemFlag(const Json& value, std::string_view key)
{
    return JsonRead::boolean(value, key).value_or(false);
}

std::optional<Instant> attentionItemTime(const Json& value, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(value, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

const Json& attentionItemObject(const Json& value, std::string_view key)
{
    static const Json empty = Json::object();
    const Json* object = JsonRead::object(value, key);
    return object ? *object : empty;
}

template<typename T>
QList<T> attentionItemList(const Json& value, std::string_view key)
{
    QList<T> list;
    for (const Json& entry : JsonRead::objectList(value, key)) {
        if (std::optional<T> parsed = T::tryParse(entry))
            list.append(std::move(*parsed));
    }
    return list;
}

QList<AnswerId> attentionItemAnswers(const Json& row, std::string_view key)
{
    QList<AnswerId> answers;
    const Json* list = JsonRead::field(row, key);
    if (!list || !list->is_array())
        return answers;
    for (const Json& element : *list) {
        if (const std::optional<AnswerId> answer = attentionWireValue<AnswerId>(element, attentionAnswerWires))
            answers.append(*answer);
    }
    return answers;
}

QStringList attentionItemSuggestions(const Json& row)
{
    QStringList suggestions;
    for (const QString& text : JsonRead::stringList(row, "suggestions")) {
        if (!text.trimmed().isEmpty())
            suggestions.append(text);
    }
    return suggestions;
}

constexpr qint64 attentionOpenCeiling = qint64(1) << 31;

} // namespace

QString answerWireName(AnswerId answer)
{
    return attentionWireText(answer, attentionAnswerWires);
}

std::optional<AnswerId> answerIdFromWire(const QString& wire)
{
    return attentionWireValue<AnswerId>(Json(wire.toStdString()), attentionAnswerWires);
}

QString attentionKindWire(AttentionKind kind)
{
    return attentionWireText(kind, attentionKindWires);
}

QString attentionKindLabel(AttentionKind kind)
{
    return attentionWireText(kind, attentionKindLabels);
}

std::optional<AttentionKind> attentionKindFromWire(const Json& value)
{
    return attentionWireValue<AttentionKind>(value, attentionKindWires);
}

QString attentionStateWire(AttentionState state)
{
    switch (state) {
    case AttentionState::waiting:
        return QStringLiteral("waiting");
    case AttentionState::later:
        return QStringLiteral("later");
    case AttentionState::open:
        break;
    }
    return QStringLiteral("open");
}

QString attentionSourceWire(AttentionSource source)
{
    return attentionWireText(source, attentionSourceWires);
}

std::optional<AttentionSource> attentionSourceFromWire(const Json& value)
{
    return attentionWireValue<AttentionSource>(value, attentionSourceWires);
}

QString needsYouGroupLabel(NeedsYouGroup group)
{
    return group == NeedsYouGroup::goal ? QStringLiteral("Goal") : QStringLiteral("Project");
}

QString needsYouGroupName(NeedsYouGroup group)
{
    return group == NeedsYouGroup::goal ? QStringLiteral("goal") : QStringLiteral("project");
}

std::optional<NeedsYouGroup> needsYouGroupFromName(const QString& name)
{
    if (name == QLatin1String("project"))
        return NeedsYouGroup::project;
    if (name == QLatin1String("goal"))
        return NeedsYouGroup::goal;
    return std::nullopt;
}

std::optional<AttentionPerson> AttentionPerson::tryParse(const Json& value)
{
    const std::optional<QString> id = attentionItemText(value, "id");
    if (!id)
        return std::nullopt;
    return AttentionPerson{*id, attentionItemPlainText(value, "name")};
}

std::optional<AttentionHome> AttentionHome::tryParse(const Json& value)
{
    const std::optional<QString> roomId = attentionItemText(value, "room_id");
    if (!roomId)
        return std::nullopt;
    AttentionHome home;
    home.roomId = *roomId;
    home.threadId = attentionItemText(value, "thread_id");
    home.messageId = attentionItemText(value, "message_id");
    home.roomName = attentionItemText(value, "room_name");
    home.isDirect = attentionItemFlag(value, "is_direct");
    home.inThread = attentionItemFlag(value, "in_thread");
    home.readerCount = JsonRead::truncatedInteger(value, "reader_count").value_or(0);
    home.hasGuests = attentionItemFlag(value, "has_guests");
    return home;
}

std::optional<AttentionMessage> AttentionMessage::tryParse(const Json& value)
{
    const std::optional<QString> id = attentionItemText(value, "id");
    if (!id)
        return std::nullopt;
    AttentionMessage message;
    message.id = *id;
    const Json& actor = attentionItemObject(value, "actor");
    message.actorId = attentionItemText(actor, "id");
    message.actorName = attentionItemPlainText(actor, "name");
    message.avatarUrl = attentionItemText(actor, "avatar_url");
    message.text = attentionItemPlainText(value, "text");
    message.at = attentionItemTime(value, "at");
    for (const Json& image : JsonRead::objectList(value, "images")) {
        const Json* fileUrl = JsonRead::field(image, "file_url");
        const std::optional<QString> url = fileUrl ? receivedMediaUrl(*fileUrl) : std::nullopt;
        if (!url)
            continue;
        message.images.append(AttentionImage{message.id, *url, attentionItemText(image, "file_name")});
    }
    return message;
}

std::optional<AttentionAction> AttentionAction::tryParse(const Json& value)
{
    const std::optional<QString> id = attentionItemText(value, "id");
    const std::optional<QString> command = attentionItemText(value, "command");
    if (!id || !command)
        return std::nullopt;
    AttentionAction action;
    action.id = *id;
    action.label = attentionItemText(value, "label").value_or(*id);
    action.command = *command;
    action.args = attentionItemObject(value, "args");
    action.primary = attentionItemFlag(value, "primary");
    action.textArg = attentionItemText(value, "text_arg");
    action.textRequired = attentionItemFlag(value, "text_required");
    action.doneLabel = attentionItemText(value, "done_label");
    return action;
}

std::optional<AttentionPlanningRef> AttentionPlanningRef::tryParse(const Json& value)
{
    const std::optional<QString> id = attentionItemText(value, "id");
    if (!id)
        return std::nullopt;
    const Json* health = JsonRead::field(value, "health");
    return AttentionPlanningRef{*id, attentionItemPlainText(value, "title"),
                                health ? goalWireParse<GoalHealth>(*health) : std::nullopt};
}

std::optional<AttentionItem> AttentionItem::tryParse(const Json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const std::optional<QString> id = attentionItemText(row, "id");
    const Json* sourceValue = JsonRead::field(row, "source");
    const Json* kindValue = JsonRead::field(row, "kind");
    const std::optional<AttentionSource> source = sourceValue ? attentionSourceFromWire(*sourceValue) : std::nullopt;
    const std::optional<AttentionKind> kind = kindValue ? attentionKindFromWire(*kindValue) : std::nullopt;
    if (!id || !source || !kind)
        return std::nullopt;
    AttentionItem item;
    item.id = *id;
    item.source = *source;
    item.kind = *kind;
    item.title = chatPreviewText(attentionItemPlainText(row, "title"));
    item.said = attentionItemText(row, "said");
    const Json& summary = attentionItemObject(row, "summary");
    item.summary = AttentionSummary{attentionItemPlainText(summary, "happened"), attentionItemPlainText(summary, "stands"),
                                    attentionItemPlainText(summary, "needs"),
                                    attentionItemPlainText(summary, "by") == QLatin1String("wendo")};
    item.createdAt = attentionItemTime(row, "created_at");
    item.urgency = attentionItemText(row, "urgency").value_or(QStringLiteral("normal"));
    item.blocking = attentionItemFlag(row, "blocking");
    const QString state = attentionItemPlainText(row, "state");
    item.state = state == QLatin1String("waiting") ? AttentionState::waiting
                 : state == QLatin1String("later") ? AttentionState::later
                                                   : AttentionState::open;
    item.notBefore = attentionItemTime(row, "not_before");
    item.raisedBy = AttentionPerson::tryParse(attentionItemObject(row, "raised_by"));
    item.waitsOn = attentionItemList<AttentionPerson>(row, "waits_on");
    item.home = AttentionHome::tryParse(attentionItemObject(row, "home"));
    item.excerpt = attentionItemList<AttentionMessage>(row, "excerpt");
    if (const Json* refs = JsonRead::field(row, "refs"))
        item.refs = WorkRef::listFrom(*refs);
    const Json& context = attentionItemObject(row, "context");
    item.taskId = attentionItemText(context, "task_id");
    item.project = AttentionPlanningRef::tryParse(attentionItemObject(context, "project"));
    item.goal = AttentionPlanningRef::tryParse(attentionItemObject(context, "goal"));
    item.actions = attentionItemList<AttentionAction>(row, "actions");
    item.suggestions = attentionItemSuggestions(row);
    item.askThreadId = attentionItemText(row, "ask_thread_id");
    item.answers = attentionItemAnswers(row, "answers");
    item.picks = attentionItemAnswers(row, "picks");
    item.rawRow = std::make_shared<const Json>(row);
    return item;
}

AttentionItem AttentionItem::copyWith(AttentionState nextState, std::optional<Instant> nextNotBefore) const
{
    AttentionItem copy = *this;
    copy.state = nextState;
    copy.notBefore = nextNotBefore;
    Json row = raw();
    row["state"] = attentionStateWire(nextState).toStdString();
    row["not_before"] = nextNotBefore ? Json(formatWireTime(*nextNotBefore).toStdString()) : Json();
    copy.rawRow = std::make_shared<const Json>(std::move(row));
    return copy;
}

const Json& AttentionItem::raw() const
{
    static const Json empty = Json::object();
    return rawRow ? *rawRow : empty;
}

bool AttentionItem::operator==(const AttentionItem& other) const
{
    return id == other.id && state == other.state && notBefore == other.notBefore
        && (rawRow == other.rawRow || jsonDeepEquals(raw(), other.raw()));
}

AttentionCounts AttentionCounts::fromJson(const Json& value)
{
    AttentionCounts counts;
    counts.open = JsonRead::count(value, "open").value_or(0);
    const Json& byKind = attentionItemObject(value, "by_kind");
    for (AttentionKind kind : attentionKinds) {
        if (const std::optional<qint64> count = JsonRead::count(byKind, attentionKindWire(kind).toStdString()))
            counts.byKind.emplace_back(kind, *count);
    }
    return counts;
}

Json AttentionCounts::toJson() const
{
    Json kinds = Json::object();
    for (const auto& [kind, count] : byKind)
        kinds[attentionKindWire(kind).toStdString()] = count;
    return Json{{"open", open}, {"by_kind", kinds}};
}

std::optional<qint64> AttentionCounts::countOf(AttentionKind kind) const
{
    for (const auto& [entryKind, count] : byKind) {
        if (entryKind == kind)
            return count;
    }
    return std::nullopt;
}

AttentionCounts AttentionCounts::shifted(AttentionKind kind, qint64 delta) const
{
    AttentionCounts next = *this;
    const auto entry = std::find_if(next.byKind.begin(), next.byKind.end(), [kind](const auto& e) { return e.first == kind; });
    const qint64 old = entry == next.byKind.end() ? 0 : entry->second;
    const qint64 moved = std::max<qint64>(0, old + delta);
    if (entry == next.byKind.end())
        next.byKind.emplace_back(kind, moved);
    else
        entry->second = moved;
    next.open = std::clamp<qint64>(open + delta, 0, attentionOpenCeiling);
    return next;
}

AttentionPage AttentionPage::fromJson(const Json& value)
{
    AttentionPage page;
    page.items = attentionItemList<AttentionItem>(value, "items");
    page.counts = AttentionCounts::fromJson(attentionItemObject(value, "counts"));
    page.nextCursor = attentionItemText(value, "next_cursor");
    return page;
}

Json AttentionPage::toJson() const
{
    Json rows = Json::array();
    for (const AttentionItem& item : items)
        rows.push_back(item.raw());
    return Json{{"items", std::move(rows)},
                {"counts", counts.toJson()},
                {"next_cursor", nextCursor ? Json(nextCursor->toStdString()) : Json()}};
}

} // namespace tolvik
