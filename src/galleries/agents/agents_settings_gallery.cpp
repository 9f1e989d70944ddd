#include "galleries/agents/agents_settings_gallery.h"

#include "core/features/feature_policy.h"
#include "galleries/kit/gallery_sample_records.h"
#include "providers/agents/configured_agents.h"
#include "providers/agents/connected_agents_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/agents/agent_skills_panel.h"
#include "screens/settings/agents/connected_agents_section.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QVBoxLayout>

namespace tolvik {

namespace agents_settings_gallery_detail {

const QString kGalleryUser = QStringLiteral("gallery-ada");
const QString kGalleryWorkspace = QStringLiteral("gallery-northwind");

ConfiguredAgent galleryAgent(const QString& id, const QString& name, ConfiguredAgentKind kind)
{
    ConfiguredAgent agent;
    agent.actorId = id;
    agent.name = name;
    agent.kind = kind;
    agent.canEdit = true;
    agent.briefCanEdit = true;
    agent.brief.documentId = QStringLiteral("doc-") + id;
    agent.brief.title = name + QStringLiteral(" brief");
    agent.brief.content = QStringLiteral("Screen every CV posted in #hiring against the rubric and post a short summary.");
    if (kind == ConfiguredAgentKind::workspace)
        agent.workspaceId = kGalleryWorkspace;
    return agent;
}

// Answers from memory; nothing leaves the process.
class GalleryConfiguredAgents final : public ConfiguredAgentsService
{
public:
    GalleryConfiguredAgents() : ConfiguredAgentsService(nullptr, nullptr) {}

    [[nodiscard]] QCoro::Task<QList<ConfiguredAgent>> list(std::optional<QString>) override
    {
        ConfiguredAgent screener = galleryAgent(QStringLiteral("agent-screener"), QStringLiteral("Hiring screener"),
                                                ConfiguredAgentKind::workspace);
        screener.seatTeamIds = {kGalleryWorkspace, QStringLiteral("gallery-people")};
        screener.model = QStringLiteral("claude-sonnet");
        screener.skillTags = {QStringLiteral("hiring-screener"), QStringLiteral("rubrics")};
        ConfiguredAgent notes = galleryAgent(QStringLiteral("agent-notes"), QStringLiteral("Meeting notes"),
                                             ConfiguredAgentKind::personal);
        co_return QList<ConfiguredAgent>{screener, notes};
    }
    // The gallery keeps nothing on disk.
    std::optional<QList<ConfiguredAgent>> readCache(const QString&, const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
    void writeCache(const QString&, const std::optional<QString>&, const QList<ConfiguredAgent>&) override {}
    QMap<QString, QString> readBriefDrafts(const QString&, const std::optional<QString>&) const override { return {}; }
    void writeBriefDrafts(const QString&, const std::optional<QString>&, const QMap<QString, QString>&) override {}
    [[nodiscard]] QCoro::Task<QList<AgentModelOption>> availableModels() override
    {
        co_return QList<AgentModelOption>{{QStringLiteral("claude-sonnet"), QStringLiteral("Claude Sonnet"), QStringLiteral("anthropic")},
                                          {QStringLiteral("gemini-pro"), QStringLiteral("Gemini Pro"), QStringLiteral("gemini")}};
    }
    [[nodiscard]] QCoro::Task<SkillImportResult> importSkills(SkillImportRequest) override
    {
        SkillImportResult result;
        result.commit = QStringLiteral("3f2a9c1");
        const auto item = [](const QString& key, const QString& description, int files, bool importable) {
            SkillImportItem skill;
            skill.path = QStringLiteral("skills/") + key;
            skill.key = key;
            skill.description = description;
            skill.status = importable ? QStringLiteral("importable") : QStringLiteral("skipped");
            if (!importable)
                skill.reason = QStringLiteral("No SKILL.md in this folder");
            for (int i = 0; i < files; ++i)
                skill.files.append(SkillImportFile{120, QStringLiteral("f%1.md").arg(i)});
            return skill;
        };
        result.skills = {item(QStringLiteral("cv-rubric"), QStringLiteral("Scores a CV against the team's rubric"), 2, true),
                         item(QStringLiteral("interview-notes"), QStringLiteral("Turns interview notes into a summary"), 1, true),
                         item(QStringLiteral("offer-letter"), QStringLiteral("Drafts an offer letter"), 0, true),
                         item(QStringLiteral("drafts"), QString(), 0, false),
                         item(QStringLiteral("references"), QStringLiteral("Checks references by e-mail"), 3, true),
                         item(QStringLiteral("sourcing"), QStringLiteral("Finds candidates"), 1, true)};
        co_return result;
    }
};

class GalleryConnectedAgents final : public ConnectedAgentsService
{
public:
    GalleryConnectedAgents() : ConnectedAgentsService(nullptr, nullptr) {}

    [[nodiscard]] QCoro::Task<QList<ConnectedAgent>> list() override
    {
        const auto key = [](const QString& id, const QString& name, const QString& prefix, QStringList scopes,
                            std::optional<QString> used, std::optional<QString> device) {
            AgentCredential credential;
            credential.id = id;
            credential.name = name;
            credential.prefix = prefix;
            credential.scopes = std::move(scopes);
            credential.device = std::move(device);
            if (used)
                credential.lastUsedAt = parseIsoStrict(*used);
            credential.createdAt = *parseIsoStrict(u"2026-11-02T09:00:00Z");
            return credential;
        };
        co_return QList<ConnectedAgent>{
            {QStringLiteral("outside-claude"), QStringLiteral("Claude Code"),
             {key(QStringLiteral("c1"), QStringLiteral("ci"), QStringLiteral("tk_9f3a"),
                  {QStringLiteral("tolvik:read"), QStringLiteral("brisko:write")}, std::nullopt, QStringLiteral("mbp")),
              key(QStringLiteral("c2"), QString(), QStringLiteral("tk_b71e"), {QStringLiteral("brisko:read")},
                  QStringLiteral("2026-12-18T16:20:00Z"), std::nullopt)}},
            {QStringLiteral("outside-report"), QStringLiteral("Weekly report script"), {}}};
    }
    // Never stored: the gallery keeps no copy.
    std::optional<QList<ConnectedAgent>> readCache(const QString&) const override { return std::nullopt; }
    void writeCache(const QString&, const QList<ConnectedAgent>&) override {}
};

} // namespace agents_settings_gallery_detail

AgentsSettingsGallery::AgentsSettingsGallery(const QString& shows, QWidget* parent) : QWidget(parent), _shows(shows)
{
    using namespace agents_settings_gallery_detail;
    setObjectName(QStringLiteral("agents-settings-gallery"));
    setAutoFillBackground(true);
    _configured = std::make_unique<GalleryConfiguredAgents>();
    _connected = std::make_unique<GalleryConnectedAgents>();
    _root = std::make_unique<StateContainer>();
    _scope = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            configuredAgentsOwnerIdProvider.overrideWith([](Watch&) { return std::optional<QString>(kGalleryUser); }),
            connectedAgentsOwnerIdProvider.overrideWith([](Watch&) { return std::optional<QString>(kGalleryUser); }),
            activeWorkspaceTeamIdProvider.overrideWith([](Watch&) { return std::optional<QString>(kGalleryWorkspace); }),
            agentWorkspaceProvider.overrideWith([](Watch&) {
                AgentWorkspace workspace;
                workspace.workspaceId = kGalleryWorkspace;
                workspace.workspaceName = QStringLiteral("Northwind");
                workspace.isAdmin = true;
                workspace.groups = {gallerySampleGroup(QStringLiteral("gallery-people"), QStringLiteral("People ops")),
                                    gallerySampleGroup(QStringLiteral("gallery-design"), QStringLiteral("Design"))};
                return workspace;
            }),
            configuredAgentsServiceProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<AccountServiceNotifier<ConfiguredAgentsService>>(_configured.get());
            }),
            connectedAgentsServiceProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<AccountServiceNotifier<ConnectedAgentsService>>(_connected.get());
            }),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
            }),
            configuredAgentsScopeProvider.inScope(),
            configuredAgentsProvider.inScope(),
            connectedAgentsProvider.inScope(),
            agentModelOptionsProvider.inScope(),
        });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ConnectedAgentsSection(*_scope, ConnectedAgentsSection::Options{QStringLiteral("agent-screener")}, this));
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
    resize(1000, shows == QLatin1String("page") ? 1500 : 800);
}

AgentsSettingsGallery::~AgentsSettingsGallery()
{
    // The pages go before the state they watch.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void AgentsSettingsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    if (_shows == QLatin1String("key_form")) {
        openAdaptivePanel(this, [](PanelRoute&) -> QWidget* {
            ConnectedAgentKeyForm::Options form;
            form.title = QStringLiteral("New agent");
            form.fieldLabel = QStringLiteral("Agent name");
            form.nameRequired = true;
            form.submitLabel = QStringLiteral("Create agent");
            auto* body = new ConnectedAgentKeyForm(form);
            body->nameField()->setText(QStringLiteral("Release notes bot"));
            body->toggleScope(QString::fromLatin1(kAgentScopeWrite));
            return new AdaptivePanel(AdaptivePanel::titleText(form.title), body, {body->cancelButton(), body->submitButton()},
                                     360, 0, false, true);
        }, AdaptivePanelOptions{true, Qt::AlignCenter, {40, 40, 40, 40}, true});
    } else if (_shows == QLatin1String("one_time_key")) {
        spawn(ConnectedAgentsSection::showSecret(this, QStringLiteral("tk_9f3a0c2e7b5d41aa8e6f9c3b2d1e0f47")),
              "gallery: one-time key");
    } else if (_shows == QLatin1String("skills")) {
        QPointer<StateContainer> state(_scope.get());
        ConfiguredAgent agent = agents_settings_gallery_detail::galleryAgent(
            QStringLiteral("agent-screener"), QStringLiteral("Hiring screener"), ConfiguredAgentKind::workspace);
        openAdaptivePanel(this, [state, agent](PanelRoute& route) -> QWidget* {
            if (!state)
                return nullptr;
            PanelRoute* routed = &route;
            auto* body = new AgentSkillsPanel(*state, agent, {}, [routed] { routed->dismiss(); });
            body->addressField()->setText(QStringLiteral("https://github.com/northwind/skills/tree/main/hiring"));
            spawn(body->find(), "gallery: skills preview");
            return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Add skills")), body, body->takeActions(), 480, 0,
                                     false, true);
        });
    }
}

} // namespace tolvik
