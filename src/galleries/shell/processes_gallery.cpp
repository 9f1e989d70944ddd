#include "galleries/shell/processes_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/processes/process_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/collapsible_section.h"
#include "screens/automations/process_document_panel.h"
#include "screens/automations/process_follows_strip.h"
#include "screens/automations/process_picker.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ProcessDocument processesGalleryProcess(const char* id, const char* title, const char* via, const QString& linked)
{
    ProcessDocument process;
    process.id = QString::fromLatin1(id);
    process.title = QString::fromUtf8(title);
    process.teamId = QStringLiteral("team-acme");
    process.visibility = QStringLiteral("team");
    if (*via) {
        process.via = QString::fromLatin1(via);
        process.linkedSubjectId = linked;
    }
    return process;
}

} // namespace

ProcessesGallery::ProcessesGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _look(look), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("processes-gallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(palette);

    const QString roomId = QStringLiteral("room-launch");
    ProcessesForWorkState work;
    work.value = ProcessesForWork{
        {processesGalleryProcess("p-release", "Release checklist", "room", roomId),
         processesGalleryProcess("p-review", "Design review", "team", QStringLiteral("team-acme"))},
        {processesGalleryProcess("p-incident", "Incident response", "", QString())}};
    work.errors = {{QStringLiteral("p-incident"), QStringLiteral("Couldn't reach the server. Check your connection and try again.")}};

    ProcessDetailState detail;
    detail.loading = false;
    ProcessDocument process = processesGalleryProcess("p-release", "Release checklist", "", QString());
    process.description = QStringLiteral("Before every public release");
    process.followedBy = {ProcessFollower{ProcessSubject::task, QStringLiteral("t-ship"), QStringLiteral("Ship 2.4")},
                          ProcessFollower{ProcessSubject::room, roomId, QStringLiteral("Launch")},
                          ProcessFollower{ProcessSubject::team, QStringLiteral("team-acme"), QStringLiteral("Acme")}};
    detail.process = process;
    detail.busy = {QStringLiteral("room:") + roomId};

    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                        return ComputedNotifier<FeaturePolicyDecision>::create(
                            c, [](Watch&) { return FeaturePolicyDecision::open(); });
                    }),
                    processesForWorkProvider.overrideWith([work](StateContainer&, const ProcessWork& key) {
                        return ProcessesForWorkNotifier::fixture(key, work);
                    }),
                    processDetailProvider.overrideWith([detail](StateContainer&, const QString& id) {
                        return ProcessDetailNotifier::fixture(id, detail);
                    }),
                });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    if (look.startsWith(QLatin1String("picker"))) {
        const bool narrow = look.endsWith(QLatin1String("narrow"));
        resize(narrow ? 420 : 900, narrow ? 760 : 620);
        new OverlayHost(this);
        auto* follow = new AppButton(QStringLiteral("Follow a process"), this);
        follow->setVariant(AppButtonVariant::outline);
        follow->setSize(AppButtonSize::sm);
        column->addWidget(follow, 0, Qt::AlignLeft);
        _anchor = follow;
    } else if (look == QLatin1String("room_strip")) {
        resize(380, 220);
        auto* strip = new ProcessFollowsStrip(*_state, ProcessWork::forRoom(roomId), QStringLiteral("team-acme"), true,
                                              false);
        auto* section = new CollapsibleSection(QStringLiteral("Processes"), std::nullopt, true, strip, new AlphaTag(true));
        section->setObjectName(QStringLiteral("room_info_processes"));
        column->addWidget(section);
    } else {
        resize(720, 260);
        Document document;
        document.id = QStringLiteral("p-release");
        document.title = QStringLiteral("Release checklist");
        document.kind = QStringLiteral("process");
        document.metadata["description"] = process.description.toStdString();
        column->addWidget(new ProcessDocumentPanel(*_state, document, true));
        auto* body = new ThemedLabel(QStringLiteral("1. Freeze the branch\n2. Run the release tests\n3. Publish the notes"),
                                     [] { return AppleTypography::role(AppleTypography::regular(), AppFontSizes::bodySm()).toFont(); },
                                     [] { return currentTokens().color(ColorRole::TextPrimary); });
        column->addWidget(body);
    }
    column->addStretch(1);
}

void ProcessesGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened || !_look.startsWith(QLatin1String("picker")))
        return;
    _opened = true;
    QPointer<ProcessesGallery> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        TaskLinkPickerOptions options;
        options.anchor = self->_anchor;
        options.onRemove = [](QString) {};
        options.searchPage = [](QString, std::optional<QString>) -> QCoro::Task<TaskLinkPage> {
            TaskLinkPage page;
            const char* titles[] = {"Release checklist", "Design review", "", "Incident response", "Onboarding a hire",
                                    "Weekly planning"};
            int i = 0;
            for (const char* title : titles) {
                ProcessDocument process;
                process.id = QStringLiteral("p-%1").arg(i);
                process.title = QString::fromUtf8(title);
                process.visibility = i % 2 ? QStringLiteral("team") : QStringLiteral("private");
                page.options.append(processPickerOption(process));
                ++i;
            }
            co_return page;
        };
        spawn(TaskLinkPicker::show(self.data(), {QStringLiteral("p-0")}, QStringLiteral("process"), [](QString) {},
                                   std::move(options)),
              "process picker preview");
    });
}

ProcessesGallery::~ProcessesGallery()
{
    _state.reset();
    _root.reset();
}

} // namespace tolvik
