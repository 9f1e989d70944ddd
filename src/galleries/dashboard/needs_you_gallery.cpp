#include "galleries/dashboard/needs_you_gallery.h"

#include "providers/dashboard/attention_notifier.h"
#include "providers/dashboard/needs_you_filters_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/needs_you_screen.h"
#include "widgets/common/overlay_host.h"
#include "widgets/dashboard/needs_you_filter_controls.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

Json needsYouGalleryRow(const char* id, const char* kind, const char* title, const char* state = "open")
{
    return {{"id", id},
            {"source", "approval"},
            {"kind", kind},
            {"state", state},
            {"title", title},
            {"raised_by", {{"id", "noor"}, {"name", "Noor Haddad"}}},
            {"summary",
             {{"happened", "The launch copy was rewritten after the pricing review."},
              {"stands", "Design signed off; the page goes live on Monday."},
              {"needs", "Approve the new copy or say what to change."},
              {"by", "wendo"}}},
            {"context", {{"goal", {{"id", "g1"}, {"title", "Launch the new plans"}}}}},
            {"actions", Json::array({Json{{"id", "approve"},
                                          {"label", "Approve"},
                                          {"command", "approval.approve"},
                                          {"args", {{"approval_id", "ap1"}}},
                                          {"primary", true}},
                                     Json{{"id", "reject"},
                                          {"label", "Reject"},
                                          {"command", "approval.reject"},
                                          {"args", {{"approval_id", "ap1"}}},
                                          {"text_arg", "reason"}}})}};
}

// The first item asked in a conversation, with its excerpt and suggested replies.
void needsYouGalleryConversation(Json& row)
{
    row["home"] = {{"room_id", "r-launch"}, {"room_name", "Launch"}, {"reader_count", 6}, {"has_guests", true}};
    row["suggestions"] = {"Approved, ship it", "Hold until Monday"};
    row["excerpt"] = Json::array(
        {Json{{"id", "m1"},
              {"actor", {{"id", "noor"}, {"name", "Noor Haddad"}}},
              {"text", "The new copy is in the doc. Can we ship it with the pricing page?"},
              {"at", "2026-12-19T13:40:00Z"}},
         Json{{"id", "m2"},
              {"actor", {{"id", "li"}, {"name", "Li Wei"}}},
              {"text", "Legal is fine with the wording."},
              {"at", "2026-12-19T14:05:00Z"}}});
}

AttentionPage needsYouGalleryPage(bool conversation = false)
{
    Json later = needsYouGalleryRow("i5", "look", "Read the churn notes", "later");
    later["not_before"] = "2030-01-07T08:00:00Z";
    Json items = Json::array({needsYouGalleryRow("i1", "decide", "Approve the launch copy"),
                              needsYouGalleryRow("i2", "unblock", "Unblock the billing migration"),
                              needsYouGalleryRow("i3", "review", "Review the onboarding goal"),
                              needsYouGalleryRow("i4", "answer", "Which region goes first?", "waiting"), later});
    items[2]["context"] = Json::object();
    if (conversation)
        needsYouGalleryConversation(items[0]);
    return AttentionPage::fromJson(
        {{"items", items}, {"counts", {{"open", 3}, {"by_kind", {{"decide", 1}, {"unblock", 1}, {"review", 1}}}}}});
}

class NeedsYouGallery final : public QWidget
{
public:
    explicit NeedsYouGallery(const QString& look)
    {
        const bool empty = look == QLatin1String("empty");
        AttentionCalls calls;
        calls.list = [this, look, empty](std::optional<QString>) -> QCoro::Task<AttentionPage> {
            ++_lists;
            if (look == QLatin1String("loading"))
                co_return co_await _held.task();
            if (look == QLatin1String("error") || (look == QLatin1String("stale") && _lists > 1))
                throw std::runtime_error("The server could not be reached.");
            co_return empty ? AttentionPage{} : needsYouGalleryPage(look == QLatin1String("conversation"));
        };
        // A reply stays on its way, so its line reads "Sending…".
        AttentionReplySender sender;
        sender.send = [this](AttentionHome, QString, QString) -> QCoro::Task<void> { co_await _sending.task(); };
        calls.dismiss = [](QString) -> QCoro::Task<void> { co_return; };
        calls.restore = [](QString) -> QCoro::Task<void> { co_return; };
        _state = std::make_unique<StateContainer>(
            _root, std::vector<ProviderOverride>{
                       ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ada"))),
                       featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                           return ComputedNotifier<FeaturePolicyDecision>::create(
                               c, [](Watch&) { return FeaturePolicyDecision::open(); });
                       }),
                       attentionCallsProvider.overrideWithValue(calls),
                       attentionReplySenderProvider.overrideWithValue(sender),
                       attentionUserIdProvider.inScope(),
                       attentionProvider.inScope(),
                   });
        if (look == QLatin1String("grouped"))
            saveNeedsYouFilters(*_state, NeedsYouFilters{NeedsYouGroup::goal, std::nullopt});
        QString itemId;
        if (look == QLatin1String("put_off"))
            itemId = QStringLiteral("i5");
        if (look == QLatin1String("settled") || look == QLatin1String("opened"))
            itemId = QStringLiteral("i2");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new NeedsYouScreen(*_state, itemId, this);
        column->addWidget(screen);
        const bool narrow = look == QLatin1String("narrow") || look == QLatin1String("opened") ||
                            look == QLatin1String("filters");
        resize(narrow ? 420 : 1200, 780);
        AttentionNotifier& attention = _state->read(attentionProvider);
        if (look == QLatin1String("filters")) {
            // The narrow filter panel, open over the feed with a kind chosen.
            new OverlayHost(this);
            saveNeedsYouFilters(*_state, NeedsYouFilters{}.withKind(AttentionKind::decide));
            QPointer<NeedsYouScreen> shown(screen);
            QTimer::singleShot(0, this, [shown] {
                if (shown)
                    Q_EMIT shown->filterButton()->pressed();
            });
        }
        if (look == QLatin1String("stale"))
            spawn(attention.refreshList(), "gallery: a failing refresh");
        if (look == QLatin1String("conversation")) {
            if (const std::optional<AttentionItem> item = attention.state().itemFor(QStringLiteral("i1")))
                spawn(attention.reply(*item, QStringLiteral("Looks good to me, one question on the footer.")),
                      "gallery: a reply on its way");
        }
        if (look == QLatin1String("settled")) {
            if (const std::optional<AttentionItem> item = attention.state().itemFor(itemId))
                spawn(attention.dismiss(*item, QStringLiteral("Dismissed")), "gallery: settle");
        }
    }
    ~NeedsYouGallery() override
    {
        _held.complete(AttentionPage{});
        _sending.complete();
    }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
    Completer<AttentionPage> _held;
    Completer<void> _sending;
    int _lists = 0;
};

} // namespace

void addNeedsYouGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add)
{
    add(QStringLiteral("dashboard.needs_you"), [] { return std::make_unique<NeedsYouGallery>(QString()); });
    for (const char* look : {"grouped", "put_off", "settled", "loading", "error", "stale", "empty", "narrow",
                             "conversation", "opened", "filters"}) {
        add(QStringLiteral("dashboard.needs_you.") + QString::fromLatin1(look),
            [look] { return std::make_unique<NeedsYouGallery>(QString::fromLatin1(look)); });
    }
}

} // namespace tolvik
