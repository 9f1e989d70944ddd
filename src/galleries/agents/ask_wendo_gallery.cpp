#include "galleries/agents/ask_wendo_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "models/dashboard/attention_answers.h"
#include "providers/agents/configured_agents.h"
#include "providers/agents/group_wendo.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/wendo_strip.h"
#include "screens/dashboard/wendo_strip_sheets.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "screens/assistant/group_wendo_slot.h"
#include "utils/json/json.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kAskWendoGalleryGlyph = 0xE412;

class AskWendoGalleryPage : public QWidget
{
public:
    explicit AskWendoGalleryPage(const QString& key)
    {
        setObjectName(key);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }
};

AttentionItem askWendoGalleryItem(bool askThread)
{
    Json row{{"id", "card-launch"},
             {"source", "approval"},
             {"kind", "decide"},
             {"answers", Json::array({"redirect", "later", "waiting_on", "wrong", "not_mine", "task", "ask"})},
             {"picks", Json::array({"redirect", "later"})},
             {"summary",
              {{"needs", "Approve the launch copy before Thursday's send"},
               {"happened", "Noor shared the final copy in Launch and asked for your sign-off."},
               {"stands", "Marketing is waiting; the send is scheduled for Thursday 09:00."}}}};
    if (askThread)
        row["ask_thread_id"] = "thread-ask";
    return *AttentionItem::tryParse(row);
}

// A "Needs you" card over answers that never leave this screen.
class WendoStripGallery final : public AskWendoGalleryPage
{
public:
    explicit WendoStripGallery(const QString& look) : AskWendoGalleryPage(QStringLiteral("wendoStripGallery"))
    {
        AttentionCalls calls;
        calls.answer = [this](QString, AnswerId answer, std::optional<QString>, std::optional<QString>,
                              std::optional<QString>, std::optional<Instant>) -> QCoro::Task<AnswerResult> {
            if (answer == AnswerId::redirect)
                co_return AnswerResult{QStringLiteral("ans-1"), AnswerEnds::no,
                                       QStringLiteral("Handed to Bo Lind. It is off your list once they take it."),
                                       std::nullopt, true};
            const Completer<AnswerResult> held = _held;
            co_return co_await held.task();
        };
        calls.undoAnswer = [](QString) -> QCoro::Task<void> { co_return; };
        calls.restore = [](QString) -> QCoro::Task<void> { co_return; };
        _state = std::make_unique<StateContainer>(
            _root, std::vector<ProviderOverride>{
                       attentionCallsProvider.overrideWithValue(calls),
                       attentionProvider.inScope(),
                       activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ws"))),
                   });
        const bool done = look == QLatin1String("done");
        const AttentionItem item = askWendoGalleryItem(done);
        AttentionNotifier& attention = _state->read(attentionProvider);
        attention.setItems({item});
        if (look == QLatin1String("answered"))
            spawn([](AttentionNotifier* holder, AttentionItem shown) -> QCoro::Task<void> {
                (void)co_await holder->answer(shown, AnswerId::redirect, QStringLiteral("bo"));
            }(&attention, item),
                  "gallery: answer a card");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        if (done) {
            // Answered and completed earlier: only the way back to the thread it opened.
            column->addWidget(galleryCaption(QStringLiteral("Done card with its ask thread")));
            column->addWidget(new WendoStrip(*_state, item, true));
            column->addStretch(1);
            resize(560, 160);
            return;
        }
        auto* card = new AttentionCard(*_state, item);
        column->addWidget(card);
        if (look == QLatin1String("busy"))
            card->strip()->later(0);
        resize(560, 340);
    }
    ~WendoStripGallery() override { _state.reset(); }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
    Completer<AnswerResult> _held;
};

class CorrectionSheetGallery final : public AskWendoGalleryPage
{
public:
    CorrectionSheetGallery() : AskWendoGalleryPage(QStringLiteral("correctionSheetGallery"))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto* sheet = new CorrectionSheet;
        sheet->setFixedWidth(360);
        column->addWidget(sheet, 0, Qt::AlignTop | Qt::AlignLeft);
        resize(420, 340);
    }
};

// The waiting-on sheet with two people and an agent found (the user left out).
class PersonSheetGallery final : public AskWendoGalleryPage
{
public:
    PersonSheetGallery() : AskWendoGalleryPage(QStringLiteral("personSheetGallery"))
    {
        _state = std::make_unique<StateContainer>(
            _root, std::vector<ProviderOverride>{
                       ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                       activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ws"))),
                   });
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto* sheet = new PersonAnswerSheet(*_state, AnswerId::waitingOn);
        sheet->setFixedWidth(360);
        const auto person = [](const char* id, const char* name, bool agent) {
            User user;
            user.id = QString::fromLatin1(id);
            user.displayName = QString::fromLatin1(name);
            if (agent)
                user.actorKind = QStringLiteral("agent");
            return user;
        };
        sheet->showResultsForPreview({person("me", "Demo User", false), person("bo", "Bo Lind", false),
                                      person("noor", "Noor Haddad", false), person("scout", "Scout", true)});
        column->addWidget(sheet, 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
        resize(420, 420);
    }
    ~PersonSheetGallery() override { _state.reset(); }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
};

class AskWendoButtonsGallery final : public AskWendoGalleryPage
{
public:
    AskWendoButtonsGallery() : AskWendoGalleryPage(QStringLiteral("askWendoButtonsGallery"))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        struct Form
        {
            const char* caption;
            AppButtonVariant variant;
            AppButtonSize size;
            bool icon;
            bool iconOnly;
            bool busy;
        };
        const Form forms[] = {
            {"Outline, small, with icon", AppButtonVariant::outline, AppButtonSize::sm, true, false, false},
            {"Primary, medium", AppButtonVariant::primary, AppButtonSize::md, false, false, false},
            {"Ghost, small", AppButtonVariant::ghost, AppButtonSize::sm, true, false, false},
            {"Icon only", AppButtonVariant::outline, AppButtonSize::sm, true, true, false},
            {"Busy", AppButtonVariant::outline, AppButtonSize::sm, true, false, true},
            {"Icon only, busy", AppButtonVariant::outline, AppButtonSize::sm, true, true, true},
        };
        for (const Form& form : forms) {
            column->addWidget(galleryCaption(QString::fromLatin1(form.caption)));
            AskWendoButtonConfig config;
            config.goal = Goal::fromJson(Json{{"id", "goal-1"}, {"title", "Grow weekly actives"}});
            config.prompt = QStringLiteral("Suggest key results for this goal.");
            config.label = QStringLiteral("Ask Wendo");
            config.variant = form.variant;
            config.size = form.size;
            if (form.icon)
                config.icon = kAskWendoGalleryGlyph;
            config.iconOnly = form.iconOnly;
            auto* button = new AskWendoButton(_state, config);
            if (form.busy)
                button->showBusyForPreview();
            column->addWidget(button, 0, Qt::AlignLeft);
        }
        column->addStretch(1);
        resize(360, 460);
    }

private:
    StateContainer _state;
};

class GroupWendoGallery final : public AskWendoGalleryPage
{
public:
    explicit GroupWendoGallery(const QString& look) : AskWendoGalleryPage(QStringLiteral("groupWendoGallery"))
    {
        // Signed out for the holder: it shows the fixture and fetches nothing.
        _state = std::make_unique<StateContainer>(
            _root, std::vector<ProviderOverride>{
                       configuredAgentsOwnerIdProvider.overrideWithValue(std::optional<QString>()),
                       groupWendoProvider.inScope(),
                   });
        GroupWendoInfo info;
        info.canAddWendo = true;
        if (look == QLatin1String("assistant") || look == QLatin1String("default_brief"))
            info.wendo = GroupWendo{QStringLiteral("agent-ops"), QStringLiteral("Ops's Wendo"),
                                    look == QLatin1String("assistant")
                                        ? std::optional<QString>(QStringLiteral("Triages incoming requests, keeps the on-call "
                                                                                "rota and drafts the weekly ops note."))
                                        : std::nullopt,
                                    look == QLatin1String("assistant")};
        _state->read(groupWendoProvider({QStringLiteral("ops"), QStringLiteral("ws")})).showForPreview(info, false);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto* slot = new GroupWendoSlot(*_state, QStringLiteral("ws"), QStringLiteral("ops"), QStringLiteral("Ops"));
        if (look == QLatin1String("adding"))
            slot->showAddingForPreview(std::nullopt);
        else if (look == QLatin1String("failed"))
            slot->showAddingForPreview(QStringLiteral("Couldn't reach the server. Check your connection and try again."));
        column->addWidget(slot);
        column->addStretch(1);
        resize(420, 180);
    }
    ~GroupWendoGallery() override { _state.reset(); }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace

void addAskWendoGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add)
{
    add(QStringLiteral("dashboard.wendo_strip"), [] { return std::make_unique<WendoStripGallery>(QStringLiteral("open")); });
    for (const char* look : {"busy", "answered", "done"})
        add(QStringLiteral("dashboard.wendo_strip.") + QString::fromLatin1(look),
            [look] { return std::make_unique<WendoStripGallery>(QString::fromLatin1(look)); });
    add(QStringLiteral("dashboard.correction_sheet"), [] { return std::make_unique<CorrectionSheetGallery>(); });
    add(QStringLiteral("dashboard.person_sheet"), [] { return std::make_unique<PersonSheetGallery>(); });
    add(QStringLiteral("assistant.ask_wendo_buttons"), [] { return std::make_unique<AskWendoButtonsGallery>(); });
    for (const char* look : {"add", "assistant", "default_brief", "adding", "failed"})
        add(QStringLiteral("assistant.group_wendo.") + QString::fromLatin1(look),
            [look] { return std::make_unique<GroupWendoGallery>(QString::fromLatin1(look)); });
}

} // namespace tolvik
