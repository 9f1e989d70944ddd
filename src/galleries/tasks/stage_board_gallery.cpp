#include "galleries/tasks/stage_board_gallery.h"

#include "galleries/tasks/task_gallery_store.h"
#include "core/features/feature_policy.h"
#include "models/release/release_card.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/stages/stage_activity_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/tasks/editor/sections/task_stage_activity.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_service.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/stages/stages_service.h"
#include "utils/json/json.h"
#include "widgets/release/release_card_details.h"
#include "widgets/release/release_hold_footer.h"
#include "widgets/stages/stage_board.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const TaskGalleryClock kStageBoardGalleryClock;

Task stageBoardGalleryTask(int n)
{
    static const QStringList titles{
        QStringLiteral("Wire the invite flow"),      QStringLiteral("Review the pricing copy"),
        QStringLiteral("Fix the Safari redirect"),   QStringLiteral("Write the 2.4 release notes"),
        QStringLiteral("Benchmark the search index"), QStringLiteral("Clean up stale feature flags"),
        QStringLiteral("Plan the Q3 workshop"),      QStringLiteral("Migrate billing"),
    };
    TaskData task;
    task.id = QStringLiteral("stage-%1").arg(n, 2, 10, QLatin1Char('0'));
    task.title = titles[n % titles.size()];
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-3600000LL * (n + 1));
    task.updatedAt = task.createdAt;
    task.status = n % 5 == 4 ? TaskStatus::done : TaskStatus(1 + n % 3);
    task.priority = TaskPriority((n * 3) % 5);
    task.canEdit = true;
    if (n % 3 == 0)
        task.dueDate = kTaskGalleryNow.plusMillis(86400000LL * ((n % 7) - 3));
    if (n % 4 == 1)
        task.parentLinks = {TaskParentLink{QStringLiteral("p"), QStringLiteral("Spring launch")}};
    return Task(std::move(task));
}

StageBoardInputs stageBoardGalleryInputs()
{
    StageBoardInputs inputs;
    inputs.group.key = QStringLiteral("delivery");
    inputs.group.name = QStringLiteral("Delivery");
    inputs.group.stages = {{QStringLiteral("plan"), QStringLiteral("Plan")},
                           {QStringLiteral("build"), QStringLiteral("Build")},
                           {QStringLiteral("review"), QStringLiteral("Review")},
                           {QStringLiteral("qa"), QStringLiteral("QA")},
                           {QStringLiteral("done"), QStringLiteral("Done")}};
    const int counts[] = {5, 3, 2, 0, 2};
    int n = 0;
    for (int column = 0; column < 5; ++column) {
        QList<Task> cards;
        for (int i = 0; i < counts[column]; ++i)
            cards.append(stageBoardGalleryTask(n++));
        inputs.columns.insert(inputs.group.stages[column].key, cards);
    }
    inputs.columnStates.insert(QStringLiteral("plan"), StageColumnState{true, false, false});
    inputs.columnStates.insert(QStringLiteral("build"), StageColumnState{true, true, false});
    inputs.columnStates.insert(QStringLiteral("qa"), StageColumnState{false, false, true});
    // The card whose last move was refused.
    inputs.highlighted = {QStringLiteral("stage-06")};
    return inputs;
}

Json stageBoardGalleryCard()
{
    Json stages = Json::array();
    const char* states[] = {"done", "done", "done", "current", "pending", "pending", "pending", "pending", "pending",
                            "pending"};
    int i = 0;
    for (const ReleaseStageInfo& info : releaseStageTable())
        stages.push_back(Json{{"key", info.key.toStdString()}, {"state", states[i++ % 10]}});
    return Json{{"release_card",
                 {{"v", 1},
                  {"sha", "9c1e7a2b4d6f8a0c1e3b5d7f9a1c3e5b7d9f0a2c"},
                  {"status", "reviewing"},
                  {"title", "Release 9c1e7a2 · invite flow"},
                  {"task_id", "stage-00"},
                  {"stages", stages},
                  {"in_release", Json::array({{{"kind", "pr"}, {"title", "Invite flow retries"}, {"state", "done"}}})}}}};
}

StageGroup stageActivityGalleryGroup(const char* id, const char* key, const char* name, QStringList stages)
{
    StageGroup group;
    group.id = QString::fromLatin1(id);
    group.teamId = QStringLiteral("team-gallery");
    group.key = QString::fromLatin1(key);
    group.name = QString::fromLatin1(name);
    group.appliesTo = {QStringLiteral("task")};
    for (const QString& stage : stages)
        group.stages.append({stage, stage.left(1).toUpper() + stage.mid(1)});
    group.terminalStages = {stages.last()};
    return group;
}

// Answers the panel's reads: three stage changes, the release gates (one pending, one waived)
// and no gates on delivery.
class StageActivityGalleryTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        const QString path = request.url.path();
        Json body = Json::object();
        if (path.endsWith(QLatin1String("/history"))) {
            body = Json{{"items",
                         Json::array({Json{{"id", "h3"}, {"group_id", "g-release"}, {"from_stage", "draft"},
                                           {"to_stage", "review"}, {"reason", "The checks passed"}},
                                      Json{{"id", "h2"}, {"group_id", "g-delivery"}, {"from_stage", "plan"},
                                           {"to_stage", "build"}},
                                      Json{{"id", "h1"}, {"group_id", "g-release"}, {"to_stage", "draft"}}})},
                        {"next_cursor", "3"}};
        } else if (path.endsWith(QLatin1String("/gates/state"))) {
            const bool release = request.url.query().contains(QLatin1String("group=release"));
            body = release ? Json{{"verdict", "waiting"},
                                  {"holding", Json::array({"qa"})},
                                  {"gates", Json::array({Json{{"gate_key", "qa"}, {"kind", "check"}, {"state", "pending"}},
                                                         Json{{"gate_key", "docs"}, {"kind", "review"},
                                                              {"state", "waived"}}})}}
                           : Json{{"verdict", "ungated"}, {"holding", Json::array()}, {"gates", Json::array()}};
        }
        HttpResponse response;
        response.status = 200;
        response.body = QByteArray::fromStdString(body.dump());
        co_return response;
    }
};

} // namespace

struct StageBoardGallery::Activity
{
    StageActivityGalleryTransport transport;
    std::shared_ptr<DioService> dio = std::make_shared<DioService>(
        galleryOptions(), &transport,
        DioTokens::over([]() -> QCoro::Task<std::optional<QString>> { co_return galleryToken(); },
                        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }));

    // A token of the gallery's own user that never expires; the fixed client checks nothing.
    static QString galleryToken() { return QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1c2VyLWFkYSIsImV4cCI6NDEwMjQ0NDgwMH0.gallery"); }

    static DioOptions galleryOptions()
    {
        DioOptions options = DioService::defaultOptions();
        options.baseUrl = QUrl(QStringLiteral("https://gallery.invalid"));
        return options;
    }
    StagesService service{dio, [] { return std::optional<QString>(galleryToken()); }, nullptr};
    std::unique_ptr<TaskGalleryStore> store;
};

StageBoardGallery::StageBoardGallery(StageBoardGalleryLook look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stage-board-gallery"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (look == StageBoardGalleryLook::release) {
        resize(820, 1100);
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(24, 24, 24, 24);
        rows->setSpacing(32);
        const ReleaseCardData card = *ReleaseCardData::fromMetadata(stageBoardGalleryCard());
        const ReleaseHoldFooterInputs footers[] = {
            {QStringLiteral("Nobody is holding this release"), QStringLiteral("Hold"), false, std::nullopt},
            {QStringLiteral("Held · Ada Lovelace"), QStringLiteral("Release"), true, std::nullopt},
            {QStringLiteral("Held · Bob Stone"), std::nullopt, false, QStringLiteral("Couldn't change the hold.")},
        };
        for (const ReleaseHoldFooterInputs& footer : footers)
            rows->addWidget(new ReleaseCardDetails(card, new ReleaseHoldFooter(footer), {}, kTaskGalleryNow));
        rows->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(column);
        layout->addWidget(scroll);
        return;
    }
    if (look == StageBoardGalleryLook::activity) {
        resize(720, 900);
        _activity = std::make_unique<Activity>();
        StagesService* service = &_activity->service;
        _activity->store = std::make_unique<TaskGalleryStore>(std::vector<ProviderOverride>{
            stagesServiceProvider.overrideWithValue(service),
            stagesOwnerIdProvider.overrideWithValue(std::optional<QString>(kTaskGalleryUser)),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(
                    c, [](Watch&) { return FeaturePolicyDecision::open(); });
            }),
            stagesProvider.inScope(), stageActivityProvider.inScope()});
        StateContainer& state = *_activity->store->scope;
        StagesNotifier& stages = state.read(stagesProvider);
        stages.noteTaskStage(QStringLiteral("task-gallery"),
                             stageActivityGalleryGroup("g-release", "release", "Release", {"draft", "review", "qa", "shipped"}),
                             QStringLiteral("review"));
        stages.noteTaskStage(QStringLiteral("task-gallery"),
                             stageActivityGalleryGroup("g-delivery", "delivery", "Delivery", {"plan", "build", "done"}),
                             QStringLiteral("build"));
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(24, 24, 24, 24);
        rows->addWidget(new TaskStageActivity(state, QStringLiteral("task-gallery"), QStringLiteral("team-gallery"),
                                              true, TaskStageActivityPart::stages));
        rows->addStretch(1);
        scroll->setWidget(column);
        layout->addWidget(scroll);
        return;
    }
    resize(look == StageBoardGalleryLook::narrow ? 700 : 1480, 760);
    auto* board = new StageBoard(this, &kStageBoardGalleryClock);
    // The last card may not be edited: it is only shown.
    board->setCanEdit([](const Task& task) { return task->id != QLatin1String("stage-11"); });
    board->setInputs(stageBoardGalleryInputs());
    // A dragged card hovers over Review.
    board->dragEnter(QStringLiteral("review"), QStringLiteral("stage-00"));
    layout->addWidget(board);
}

StageBoardGallery::~StageBoardGallery() = default;

} // namespace tolvik
