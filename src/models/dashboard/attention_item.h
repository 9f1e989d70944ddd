#pragma once

#include "models/goals/goal_enums.h"
#include "models/work/work_ref.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

// The quick answers of a "Needs you" item, each with its wire name.
enum class AnswerId { notMine, redirect, add, done, notImportant, wrong, handle, more, waitingOn, task, later, ask };

QString answerWireName(AnswerId answer);
std::optional<AnswerId> answerIdFromWire(const QString& wire);

// Wire name = value name.
enum class AttentionKind { decide, unblock, answer, review, look, start };
inline constexpr AttentionKind attentionKinds[] = {AttentionKind::decide, AttentionKind::unblock, AttentionKind::answer,
                                                   AttentionKind::review, AttentionKind::look,    AttentionKind::start};
QString attentionKindWire(AttentionKind kind);
QString attentionKindLabel(AttentionKind kind);
std::optional<AttentionKind> attentionKindFromWire(const Json& value);

enum class AttentionState { open, waiting, later };
QString attentionStateWire(AttentionState state);

enum class AttentionSource {
    approval,
    askUser,
    goalReview,
    blocker,
    taskConfirm,
    wendoItem,
    assignment,
    invite,
    skillReview
};
QString attentionSourceWire(AttentionSource source);
std::optional<AttentionSource> attentionSourceFromWire(const Json& value);

// How the list may be grouped; no value means not grouped.
enum class NeedsYouGroup { project, goal };
QString needsYouGroupLabel(NeedsYouGroup group);
QString needsYouGroupName(NeedsYouGroup group);
std::optional<NeedsYouGroup> needsYouGroupFromName(const QString& name);

struct AttentionSummary
{
    QString happened;
    QString stands;
    QString needs;
    bool byAssistant = false; // "by" is "wendo"
};

struct AttentionPerson
{
    QString id;
    QString name;

    static std::optional<AttentionPerson> tryParse(const Json& value);
};

// The conversation an item lives in.
struct AttentionHome
{
    QString roomId;
    std::optional<QString> threadId;
    std::optional<QString> messageId;
    std::optional<QString> roomName;
    bool isDirect = false;
    bool inThread = false; // the room is itself a thread
    qint64 readerCount = 0;
    bool hasGuests = false;

    static std::optional<AttentionHome> tryParse(const Json& value);
    bool operator==(const AttentionHome&) const = default;
};

struct AttentionImage
{
    QString messageId;
    QString url;
    std::optional<QString> fileName;
};

struct AttentionMessage
{
    QString id;
    std::optional<QString> actorId;
    QString actorName;
    std::optional<QString> avatarUrl;
    QString text;
    std::optional<Instant> at;
    QList<AttentionImage> images;

    static std::optional<AttentionMessage> tryParse(const Json& value);
};

// A command the item offers.
struct AttentionAction
{
    QString id;
    QString label;
    QString command;
    Json args = Json::object();
    bool primary = false;
    std::optional<QString> textArg; // the argument that receives typed text
    bool textRequired = false;
    std::optional<QString> doneLabel;

    static std::optional<AttentionAction> tryParse(const Json& value);
};

// A project or goal the item belongs to.
struct AttentionPlanningRef
{
    QString id;
    QString title;
    std::optional<GoalHealth> health;

    static std::optional<AttentionPlanningRef> tryParse(const Json& value);
};

// One item of the "Needs you" list. Immutable: a change gives a new item.
struct AttentionItem
{
    QString id;
    AttentionSource source = AttentionSource::approval;
    AttentionKind kind = AttentionKind::decide;
    QString title; // one line
    std::optional<QString> said;
    AttentionSummary summary;
    std::optional<Instant> createdAt;
    QString urgency = QStringLiteral("normal");
    bool blocking = false;
    AttentionState state = AttentionState::open;
    std::optional<Instant> notBefore; // when a postponed item returns
    std::optional<AttentionPerson> raisedBy;
    QList<AttentionPerson> waitsOn;
    std::optional<AttentionHome> home;
    QList<AttentionMessage> excerpt;
    QList<WorkRef> refs;
    std::optional<QString> taskId;
    std::optional<AttentionPlanningRef> project;
    std::optional<AttentionPlanningRef> goal;
    QList<AttentionAction> actions;
    QStringList suggestions;
    // The private assistant thread opened about this item earlier.
    std::optional<QString> askThreadId;
    QList<AnswerId> answers;
    QList<AnswerId> picks;
    // The row as received, which the cache stores. Shared by the item's copies, since a list of
    // thousands is copied whole on every change; copyWith gives its copy a row of its own.
    std::shared_ptr<const Json> rawRow;
    const Json& raw() const;

    // None without a usable id, kind or source; never throws.
    static std::optional<AttentionItem> tryParse(const Json& row);
    // The item with another state and return time, in its row as well.
    AttentionItem copyWith(AttentionState nextState, std::optional<Instant> nextNotBefore) const;
    bool operator==(const AttentionItem& other) const;
};

struct AttentionCounts
{
    qint64 open = 0;
    std::vector<std::pair<AttentionKind, qint64>> byKind; // in insertion order

    static AttentionCounts fromJson(const Json& value);
    Json toJson() const;
    std::optional<qint64> countOf(AttentionKind kind) const;
    // That kind's count moved by delta (never below 0) and `open` kept within 0 and 2^31.
    AttentionCounts shifted(AttentionKind kind, qint64 delta) const;
    bool operator==(const AttentionCounts&) const = default;
};

struct AttentionPage
{
    QList<AttentionItem> items;
    AttentionCounts counts;
    std::optional<QString> nextCursor; // none: no further page

    static AttentionPage fromJson(const Json& value);
    // The rows as received, so reading it back gives the same items.
    Json toJson() const;
    bool operator==(const AttentionPage&) const = default;
};

} // namespace tolvik
