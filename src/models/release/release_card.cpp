#include "models/release/release_card.h"

#include "core/chat/chat_wire_readers.h"
#include "core/text/inline_links.h"
#include "core/theme/app_tokens.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {

namespace release_card_parse {

QString textOr(const Json& map, std::string_view key)
{
    return JsonRead::text(map, key).value_or(QString());
}

std::optional<QString> nonEmptyText(const Json& map, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(map, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

const ReleaseStageInfo* stageInfo(const QString& key)
{
    for (const ReleaseStageInfo& row : releaseStageTable()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

const ReleaseStatusInfo* statusInfo(const QString& key)
{
    for (const ReleaseStatusInfo& row : releaseStatusTable()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

ReleaseStageState stateOf(const Json* entry)
{
    const QString state = entry ? textOr(*entry, "state") : QString();
    if (state == QLatin1String("done"))
        return ReleaseStageState::done;
    if (state == QLatin1String("current"))
        return ReleaseStageState::current;
    if (state == QLatin1String("failed"))
        return ReleaseStageState::failed;
    if (state == QLatin1String("skipped"))
        return ReleaseStageState::skipped;
    return ReleaseStageState::pending;
}

// Which older coarse stage each of the ten stages takes its state from.
QString legacySourceOf(const QString& key)
{
    if (key == QLatin1String("plan"))
        return QStringLiteral("staging_live");
    if (key == QLatin1String("test_data") || key == QLatin1String("walk") || key == QLatin1String("dash0"))
        return QStringLiteral("review");
    if (key == QLatin1String("approve"))
        return QStringLiteral("promote");
    return key;
}

QList<ReleaseStage> stagesOf(const Json& list)
{
    QHash<QString, const Json*> byKey;
    for (const Json& entry : list) {
        if (!entry.is_object())
            continue;
        const std::optional<QString> key = JsonRead::text(entry, "key");
        if (key && !byKey.contains(*key))
            byKey.insert(*key, &entry);
    }
    const bool hasOlder = byKey.contains(QStringLiteral("staging_live")) || byKey.contains(QStringLiteral("review"))
                          || byKey.contains(QStringLiteral("promote"));
    bool hasCurrent = false;
    for (const char* key : {"merged", "plan", "test_data", "walk", "dash0", "approve"})
        hasCurrent = hasCurrent || byKey.contains(QLatin1String(key));
    const bool older = hasOlder && !hasCurrent;

    QList<ReleaseStage> stages;
    for (const ReleaseStageInfo& row : releaseStageTable()) {
        ReleaseStage stage{row, ReleaseStageState::pending, std::nullopt};
        if (older) {
            stage.state = row.key == QLatin1String("merged") ? ReleaseStageState::done
                                                             : stateOf(byKey.value(legacySourceOf(row.key)));
        } else {
            const Json* entry = byKey.value(row.key);
            stage.state = stateOf(entry);
            if (entry)
                stage.at = JsonRead::text(*entry, "at");
        }
        stages.append(stage);
    }
    return stages;
}

QString actionLabel(const QString& kind)
{
    if (kind == QLatin1String("rerun_deploy"))
        return QStringLiteral("Re-run deploy");
    if (kind == QLatin1String("rollback"))
        return QStringLiteral("Roll back production");
    return {};
}

std::optional<ReleaseStop> stopOf(const Json& card)
{
    const Json* stop = JsonRead::object(card, "stop");
    if (!stop)
        return std::nullopt;
    const ReleaseStageInfo* info = stageInfo(textOr(*stop, "stage"));
    if (!info)
        return std::nullopt;
    ReleaseStop out{info->key, info->title, textOr(*stop, "reason"), textOr(*stop, "remedy"), std::nullopt};
    if (const Json* action = JsonRead::object(*stop, "action")) {
        const QString kind = textOr(*action, "kind");
        const std::optional<QString> url = JsonRead::text(*action, "url");
        if (!actionLabel(kind).isEmpty() && url && isHttpUrl(*url))
            out.action = ReleaseStopAction{kind, *url, actionLabel(kind)};
    }
    return out;
}

std::optional<ReleaseCheckResult> resultOf(const QString& wire)
{
    for (ReleaseCheckResult result : {ReleaseCheckResult::passed, ReleaseCheckResult::failed, ReleaseCheckResult::notRun,
                                      ReleaseCheckResult::pending, ReleaseCheckResult::unknown}) {
        if (releaseCheckResultWire(result) == wire)
            return result;
    }
    return std::nullopt;
}

QList<ReleaseCheck> checksOf(const Json& card)
{
    static const QStringList checkKeys{QStringLiteral("hold"), QStringLiteral("compare"), QStringLiteral("walk"),
                                       QStringLiteral("database"), QStringLiteral("dash0")};
    QList<ReleaseCheck> checks;
    for (const Json& entry : JsonRead::objectList(card, "checks")) {
        const std::optional<QString> key = JsonRead::text(entry, "key");
        const std::optional<QString> wire = JsonRead::text(entry, "result");
        const std::optional<ReleaseCheckResult> result = wire ? resultOf(*wire) : std::nullopt;
        if (!key || !checkKeys.contains(*key) || !result)
            continue;
        checks.append({*key, textOr(entry, "label"), *result, textOr(entry, "detail")});
    }
    return checks;
}

QList<ReleaseBugTask> bugTasksOf(const Json& card)
{
    QList<ReleaseBugTask> tasks;
    for (const Json& entry : JsonRead::objectList(card, "bug_tasks")) {
        const std::optional<QString> taskId = nonEmptyText(entry, "task_id");
        if (!taskId)
            continue;
        tasks.append({*taskId, textOr(entry, "title"), textOr(entry, "evidence"), textOr(entry, "assignee"),
                      textOr(entry, "ref")});
    }
    return tasks;
}

QList<ReleaseLink> linksOf(const Json& card)
{
    QList<ReleaseLink> links;
    for (const Json& entry : JsonRead::objectList(card, "links")) {
        const std::optional<QString> label = nonEmptyText(entry, "label");
        const std::optional<QString> url = JsonRead::text(entry, "url");
        if (label && url && isHttpUrl(*url))
            links.append({*label, *url});
    }
    return links;
}

QList<ReleaseRow> rowsOf(const Json& card)
{
    QList<ReleaseRow> rows;
    for (const Json& entry : JsonRead::objectList(card, "in_release")) {
        const std::optional<QString> kind = nonEmptyText(entry, "kind");
        const std::optional<QString> title = nonEmptyText(entry, "title");
        const std::optional<QString> state = nonEmptyText(entry, "state");
        if (!kind || !title || !state)
            continue;
        rows.append({*kind, *title, *state, JsonRead::integer(entry, "number"), nonEmptyText(entry, "local_ci"),
                     nonEmptyText(entry, "risk"), nonEmptyText(entry, "task_id")});
    }
    return rows;
}

ThreadReplySummary replyOf(const Json& card, const QString& now)
{
    const Json* reply = JsonRead::object(card, "reply");
    if (!reply)
        return {QStringLiteral("Wendo"), now, 0, 0};
    return {nonEmptyText(*reply, "sender").value_or(QStringLiteral("Wendo")), textOr(*reply, "text"),
            JsonRead::integer(*reply, "unread").value_or(0), JsonRead::integer(*reply, "replies").value_or(0)};
}

QString subtitleOf(const Json& card)
{
    QStringList parts;
    if (std::optional<QString> branch = nonEmptyText(card, "branch"))
        parts.append(*branch);
    const std::optional<qint64> count = JsonRead::integer(card, "commits_since_release");
    if (count && *count >= 0) {
        parts.append(QStringLiteral("%1 %2 since release")
                         .arg(*count)
                         .arg(*count == 1 ? QStringLiteral("commit") : QStringLiteral("commits")));
    }
    return parts.join(QStringLiteral(" · "));
}

bool isVersionOne(const Json& card)
{
    const Json* v = JsonRead::field(card, "v");
    if (!v || !v->is_number())
        return false;
    if (v->is_number_float())
        return v->get<double>() == 1.0;
    return v->is_number_unsigned() ? v->get<std::uint64_t>() == 1 : v->get<std::int64_t>() == 1;
}

} // namespace release_card_parse

QString releaseCardToneName(ReleaseCardTone tone)
{
    switch (tone) {
    case ReleaseCardTone::running:
        return QStringLiteral("running");
    case ReleaseCardTone::success:
        return QStringLiteral("success");
    case ReleaseCardTone::failure:
        return QStringLiteral("failure");
    case ReleaseCardTone::neutral:
        break;
    }
    return QStringLiteral("neutral");
}

QString releaseCheckResultWire(ReleaseCheckResult result)
{
    switch (result) {
    case ReleaseCheckResult::passed:
        return QStringLiteral("passed");
    case ReleaseCheckResult::failed:
        return QStringLiteral("failed");
    case ReleaseCheckResult::notRun:
        return QStringLiteral("not_run");
    case ReleaseCheckResult::pending:
        return QStringLiteral("pending");
    case ReleaseCheckResult::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

const std::vector<ReleaseStageInfo>& releaseStageTable()
{
    static const std::vector<ReleaseStageInfo> table{
        {QStringLiteral("merged"), QStringLiteral("Merged"), QStringLiteral("Merged to main"), QStringLiteral("Author"),
         QStringLiteral("A pull request merged into main; Deploy Staging starts on its own.")},
        {QStringLiteral("deploy_staging"), QStringLiteral("Deploy"), QStringLiteral("Deploy to staging"),
         QStringLiteral("CI"),
         QStringLiteral("Deploy Staging builds the backend image and rolls it onto the staging VM, then ships web and "
                        "the staging apps.")},
        {QStringLiteral("plan"), QStringLiteral("Plan"), QStringLiteral("Read PRs & plan tests"), QStringLiteral("Wendo"),
         QStringLiteral("Wendo holds staging, reads every pull request in the release and posts a test plan that "
                        "covers each one.")},
        {QStringLiteral("test_data"), QStringLiteral("Test data"), QStringLiteral("Test users & data"),
         QStringLiteral("Wendo"),
         QStringLiteral("The test accounts and rows the plan needs exist on staging, checked against the database.")},
        {QStringLiteral("walk"), QStringLiteral("Walk"), QStringLiteral("Browser walk"), QStringLiteral("Wendo"),
         QStringLiteral("Wendo walks each planned flow on staging in a browser, as the QA account.")},
        {QStringLiteral("dash0"), QStringLiteral("Dash0"), QStringLiteral("Dash0"), QStringLiteral("Wendo"),
         QStringLiteral("New error groups, failing spans and alerts on staging since this deploy, against the "
                        "baseline.")},
        {QStringLiteral("verdict"), QStringLiteral("Verdict"), QStringLiteral("Verdict"), QStringLiteral("Wendo"),
         QStringLiteral("GO needs evidence a person can follow. Anything wrong becomes a bug task for the commit "
                        "author, and the release is held.")},
        {QStringLiteral("approve"), QStringLiteral("Approve"), QStringLiteral("Approve"), QStringLiteral("Person"),
         QStringLiteral("The release is asked for: promote.yml re-checks the gates, the verdict and local-ci, then "
                        "merges this commit into release.")},
        {QStringLiteral("production_deploy"), QStringLiteral("Production"), QStringLiteral("Production"),
         QStringLiteral("CI"), QStringLiteral("Deploy Production rolls the release onto production blue/green.")},
        {QStringLiteral("watch"), QStringLiteral("Watch"), QStringLiteral("Watch"), QStringLiteral("Wendo"),
         QStringLiteral("30 minutes after production goes green, Wendo reads Dash0 production and says whether it "
                        "held.")},
    };
    return table;
}

const std::vector<ReleaseStatusInfo>& releaseStatusTable()
{
    using T = ReleaseCardTone;
    static const std::vector<ReleaseStatusInfo> table{
        {QStringLiteral("deploying"), QStringLiteral("Deploying"), T::running},
        {QStringLiteral("staging_live"), QStringLiteral("Staging live"), T::running},
        {QStringLiteral("reviewing"), QStringLiteral("Reviewing"), T::running},
        {QStringLiteral("go"), QStringLiteral("GO"), T::success},
        {QStringLiteral("held"), QStringLiteral("Held"), T::failure},
        {QStringLiteral("deploy_failed"), QStringLiteral("Deploy failed"), T::failure},
        {QStringLiteral("promoting"), QStringLiteral("Promoting"), T::running},
        {QStringLiteral("to_production"), QStringLiteral("To production"), T::running},
        {QStringLiteral("watching"), QStringLiteral("Watching"), T::running},
        {QStringLiteral("in_production"), QStringLiteral("In production"), T::success},
        {QStringLiteral("regression"), QStringLiteral("Regression"), T::failure},
        {QStringLiteral("superseded"), QStringLiteral("Superseded"), T::neutral},
    };
    return table;
}

std::optional<ReleaseCardData> ReleaseCardData::fromMessage(const ChatMessage& message)
{
    if (message.messageType != MessageType::system && !isAgentActor(message.actorKind))
        return std::nullopt;
    return fromMetadata(message.metadata);
}

std::optional<ReleaseCardData> ReleaseCardData::fromMetadata(const std::optional<Json>& metadata)
{
    namespace p = release_card_parse;
    if (!metadata)
        return std::nullopt;
    const Json* card = JsonRead::object(*metadata, "release_card");
    if (!card || !p::isVersionOne(*card))
        return std::nullopt;
    const std::optional<QString> sha = p::nonEmptyText(*card, "sha");
    const std::optional<QString> status = JsonRead::text(*card, "status");
    const Json* stages = JsonRead::field(*card, "stages");
    if (!sha || !status || !p::statusInfo(*status) || !stages || !stages->is_array())
        return std::nullopt;

    ReleaseCardData out;
    out.sha = *sha;
    out.latestSha = p::nonEmptyText(*card, "latest_sha").value_or(*sha);
    const Json* candidates = JsonRead::field(*card, "candidates");
    if (candidates && candidates->is_array()) {
        for (const QString& candidate : JsonRead::stringList(*candidates)) {
            if (!candidate.isEmpty())
                out.candidates.append(candidate);
        }
    } else {
        out.candidates = QStringList{*sha};
    }
    out.rawTitle = p::textOr(*card, "title");
    out.subtitle = p::subtitleOf(*card);
    out.status = *status;
    out.stages = p::stagesOf(*stages);
    out.now = p::textOr(*card, "now");
    out.next = p::textOr(*card, "next");
    out.stop = p::stopOf(*card);
    out.checks = p::checksOf(*card);
    out.bugTasks = p::bugTasksOf(*card);
    out.links = p::linksOf(*card);
    out.taskId = p::nonEmptyText(*card, "task_id");
    out.taskStage = p::nonEmptyText(*card, "task_stage");
    out.startedAt = p::nonEmptyText(*card, "started_at");
    out.reply = p::replyOf(*card, out.now);
    out.inRelease = p::rowsOf(*card);
    out.raw = Json::object();
    for (auto it = card->begin(); it != card->end(); ++it) {
        if (it.key() != "facts")
            out.raw[it.key()] = it.value();
    }
    return out;
}

QString ReleaseCardData::shaShort() const
{
    return sha.left(9);
}

QString ReleaseCardData::title() const
{
    return rawTitle.isEmpty() ? QStringLiteral("Release ") + shaShort() : rawTitle;
}

QString ReleaseCardData::statusLabel() const
{
    const ReleaseStatusInfo* info = release_card_parse::statusInfo(status);
    return info ? info->label : QString();
}

ReleaseCardTone ReleaseCardData::tone() const
{
    const ReleaseStatusInfo* info = release_card_parse::statusInfo(status);
    return info ? info->tone : ReleaseCardTone::neutral;
}

bool ReleaseCardData::operator==(const ReleaseCardData& other) const
{
    return sha == other.sha && latestSha == other.latestSha && candidates == other.candidates
           && rawTitle == other.rawTitle && subtitle == other.subtitle && status == other.status
           && stages == other.stages && now == other.now && next == other.next && stop == other.stop
           && checks == other.checks && bugTasks == other.bugTasks && links == other.links && taskId == other.taskId
           && taskStage == other.taskStage && startedAt == other.startedAt && reply == other.reply
           && inRelease == other.inRelease && jsonDeepEquals(raw, other.raw);
}

QString releaseStageLine(const ReleaseCardData& card)
{
    for (const ReleaseStage& stage : card.stages) {
        if (stage.state == ReleaseStageState::failed)
            return QStringLiteral("Stopped: ") + stage.info.title;
        if (stage.state == ReleaseStageState::current)
            return QStringLiteral("Next: %1 (%2)").arg(stage.info.title, stage.info.owner);
    }
    return card.statusLabel();
}

std::optional<QColor> releaseStageFill(const AppTokens& tokens, ReleaseStageState state)
{
    switch (state) {
    case ReleaseStageState::done:
        return tokens.colors.success;
    case ReleaseStageState::current:
        return tokens.color(ColorRole::Accent);
    case ReleaseStageState::failed:
        return tokens.colors.destructive;
    case ReleaseStageState::pending:
    case ReleaseStageState::skipped:
        break;
    }
    return std::nullopt;
}

} // namespace tolvik
