// The tracker's own files: a block's JSON, "queue.json", "details.json", "never_notices.json",
// "activities.json", "judged.json" and
// the synced "time-tracker.rules". Reading never throws (but for the notices' mistyped "keys", the
// one error the store's reader reports), and what is read writes a text that reads back to the
// same text.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/time_tracking/tracker_blocks.h"
#include "models/time_tracking/tracker_rules.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_judged_keys.h"
#include "services/desktop_tracker/tracker_never_notices.h"
#include "services/desktop_tracker/tracker_privacy.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"
#include "utils/json/json.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));

    TrackerQueue queue;
    queue.load(text);
    if (queue.length() > 0 && !parseJson(text))
        fuzz::fail("text that is not JSON loads no block", QString::fromUtf8(text));
    queue.closeLeftOpen();
    const QByteArray queueText = queue.encode();
    TrackerQueue again;
    again.load(queueText);
    if (again.encode() != queueText)
        fuzz::fail("a queue file reads back as itself", QString::fromUtf8(queueText));
    (void)queue.take(Instant::fromSeconds(1735689600));

    TrackerLocalDetails details;
    details.load(text);
    const QByteArray detailsText = details.encode();
    TrackerLocalDetails detailsAgain;
    detailsAgain.load(detailsText);
    if (detailsAgain.encode() != detailsText)
        fuzz::fail("a details file reads back as itself", QString::fromUtf8(detailsText));
    (void)details.windowsWithin(std::nullopt, std::nullopt);
    (void)details.recentDomains();
    details.prune(Instant::fromSeconds(1735689600));

    // "activities.json": whatever cannot be read is skipped, the engine runs on what is left, and
    // what it writes reads back to the same text.
    {
        int ids = 0;
        TrackerEngine engine([&ids] { return QStringLiteral("fuzz-%1").arg(++ids); }, [](const TrackerBlock&) {},
                             [](const QString&, Instant, const std::optional<QString>&, const std::optional<QString>&, const QString&) {},
                             [](const QString&, const TrackerResource&, Instant, Instant) {}, [](const QString&, const QString&, Instant) {},
                             TrackerPrivacy(TrackerRules(), {}, TrackerOwn()));
        engine.loadActivities(text);
        const QByteArray activitiesText = engine.encodeActivities();
        TrackerEngine again([] { return QStringLiteral("again"); }, [](const TrackerBlock&) {},
                            [](const QString&, Instant, const std::optional<QString>&, const std::optional<QString>&, const QString&) {},
                            [](const QString&, const TrackerResource&, Instant, Instant) {}, [](const QString&, const QString&, Instant) {},
                            TrackerPrivacy(TrackerRules(), {}, TrackerOwn()));
        again.loadActivities(activitiesText);
        if (again.encodeActivities() != activitiesText)
            fuzz::fail("an activities file reads back as itself", QString::fromUtf8(activitiesText));
        const Instant day = Instant::fromSeconds(1735689600);
        engine.appSwitched(day, QStringLiteral("com.example.editor"), QStringLiteral("Editor"), false);
        engine.windowTitle(day.plusMicros(1000000), QStringLiteral("notes.txt"));
        engine.windowsOpen(day.plusMicros(2000000), {});
        for (int i = 1; i <= 8; ++i)
            engine.tick(day.plusMicros(i * 10000000ll));
        (void)engine.takeRequests();

        // The stored activities through the owner rules, the user's hand, agents and the
        // server's changes: none of it may break on whatever the file held.
        const Instant later = day.plusMicros(90000000);
        struct Known
        {
            TrackerResource resource;
            QStringList states;
            QStringList run;
            TrackerDecision decision;
        };
        std::vector<Known> known;
        for (const TrackerActivity* activity : engine.activities())
            for (const TrackerOwned& owned : activity->resources)
                if (known.size() < 12)
                    known.push_back({owned.resource, owned.states, activity->run, activity->decision});
        for (const Known& each : known) {
            const QString key = each.resource.key();
            (void)engine.ownerFor(each.resource);
            (void)engine.roleOwner(key, each.run, each.decision);
            (void)engine.ownerDecision(key, each.states.value(0));
            engine.setWindowRole(each.resource, TrackerRole::shared, later, each.run, each.decision, each.states);
            engine.windowMoved(each.resource, later, false, each.states.isEmpty() ? std::nullopt : std::optional<QString>(each.states.last()),
                               each.decision.taskId);
            if (each.decision.taskId)
                engine.taskWithdrawn(*each.decision.taskId, later);
            for (const QString& clientId : each.run.mid(0, 3)) {
                engine.entryIdFor(clientId, QStringLiteral("entry"));
                engine.serverClosed(clientId, later, day);
                (void)engine.blockDropped(clientId);
            }
            (void)engine.activitiesDeleted(each.run.mid(0, 1), later);
        }
        engine.agentStarted(later, QStringLiteral("fuzz|task:x"), {.repo = QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 64)))});
        engine.agentStarted(later, QStringLiteral("process"), {.fromProcess = true});
        engine.choose(later, QStringLiteral("chosen-task"));
        for (int i = 1; i <= 4; ++i)
            engine.tick(later.plusMicros(i * 10000000ll));
        for (const TrackerRequest& request : engine.takeRequests()) {
            if (const auto* match = std::get_if<TrackerMatchRequest>(&request))
                engine.matched(match->id, std::nullopt, later);
            else if (const auto* draft = std::get_if<TrackerDraftRequest>(&request))
                engine.drafted(draft->id, std::nullopt);
            else if (const auto* judge = std::get_if<TrackerJudgeRequest>(&request))
                engine.judged(judge->id, std::nullopt, later);
        }
        (void)engine.now(later);
        (void)engine.unjudgedInFront();
        engine.agentStillRunning(later, false);
        engine.stop(day.plusMicros(200000000));
        const QByteArray after = engine.encodeActivities();
        TrackerEngine reread([] { return QStringLiteral("reread"); }, [](const TrackerBlock&) {},
                             [](const QString&, Instant, const std::optional<QString>&, const std::optional<QString>&, const QString&) {},
                             [](const QString&, const TrackerResource&, Instant, Instant) {}, [](const QString&, const QString&, Instant) {},
                             TrackerPrivacy(TrackerRules(), {}, TrackerOwn()));
        reread.loadActivities(after);
        if (reread.encodeActivities() != after)
            fuzz::fail("activities the engine worked on read back as themselves", QString::fromUtf8(after));
    }

    // "judged.json": only text keys of a list, each once, none of an own app or site, at most
    // kMax, and what is written reads back as itself.
    {
        const TrackerOwn own({QStringLiteral("tolvik.desktop")}, {QStringLiteral("tolvik.example")});
        std::optional<TrackerJudgedKeys> judged = TrackerJudgedKeys::read(text, own);
        if (judged && !parseJson(text))
            fuzz::fail("text that is not JSON reads no judged keys", QString::fromUtf8(text));
        if (judged) {
            if (judged->order().size() > TrackerJudgedKeys::kMax || judged->order().size() != judged->keys().size())
                fuzz::fail("judged keys are bounded and unique", QString::number(judged->order().size()));
            for (const QString& key : judged->order())
                if (own.ownsKey(key))
                    fuzz::fail("an own app or site is never judged", key);
            judged->add(QStringLiteral("app:macos|com.example.fuzz"));
            judged->bound();
            const QByteArray judgedText = judged->encode();
            const std::optional<TrackerJudgedKeys> back = TrackerJudgedKeys::read(judgedText, own);
            if (!back || back->encode() != judgedText)
                fuzz::fail("judged keys read back as themselves", QString::fromUtf8(judgedText));
        }
    }

    TrackerNeverNotices notices;
    try {
        notices.load(text);
    } catch (const RecordFormatError&) {
        notices = TrackerNeverNotices();
    }
    const QByteArray noticesText = notices.encode();
    TrackerNeverNotices noticesAgain;
    noticesAgain.load(noticesText);
    if (noticesAgain.encode() != noticesText)
        fuzz::fail("a notices file reads back as itself", QString::fromUtf8(noticesText));
    (void)notices.claim(QStringLiteral("private"), Instant::fromSeconds(1735689600));

    // A typed site and an address from the same bytes.
    const QString typed = QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 256)));
    if (const std::optional<TrackerSiteRule> site = TrackerSiteRule::fromTyped(typed)) {
        if (site->domain.isEmpty() || !site->domain.contains(QLatin1Char('.')) || (site->path && !site->path->startsWith(u'/')))
            fuzz::fail("a typed site names a host and a path", site->label());
    }

    if (const std::optional<Json> json = fuzz::json(data, size)) {
        const TrackerRules rules = TrackerRules::fromJson(*json);
        const Json written = rules.toJson();
        if (TrackerRules::fromJson(written).toJson() != written)
            fuzz::fail("rules read back as themselves", QString::fromStdString(written.dump()));
        const TrackerRules merged = rules.withJudgements(TrackerJudgements::fromJson(*json, {}));
        const TrackerRules cut = merged.bounded();
        if (cut.bytes() > merged.bytes())
            fuzz::fail("bounded rules never grow", QString::fromStdString(cut.toJson().dump()));
        (void)cut.summary();
        const TrackerPrivacy privacy(cut, {}, TrackerOwn({QStringLiteral("tolvik.desktop")}, {QStringLiteral("tolvik.example")}));
        TrackerFront front;
        front.appId = QStringLiteral("com.example.browser");
        front.address = typed;
        front.browser = QStringLiteral("Chrome");
        front.profile = QStringLiteral("Work");
        (void)privacy.levelOf(front);
        (void)privacy.neverCause(front);
        (void)privacy.unjudged(front);

        if (const std::optional<TrackerBlock> block = TrackerBlock::fromJson(*json)) {
            const Json written = block->toJson();
            const std::optional<TrackerBlock> back = TrackerBlock::fromJson(written);
            if (!back || back->toJson() != written)
                fuzz::fail("a block reads back as itself", QString::fromStdString(written.dump()));
            (void)TrackerQueue::remainderOf(*block, block->startedAt.plusMicros(1000000));
        }
        if (const std::optional<TrackerResource> resource = TrackerResource::fromJson(*json)) {
            if (TrackerResource::fromJson(resource->toJson()) != resource)
                fuzz::fail("a resource reads back as itself", resource->key());
            (void)resource->toWire(QStringLiteral("primary"));
            (void)resource->state();
        }
    }
    return 0;
}
