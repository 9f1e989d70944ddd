#include "galleries/settings/computers_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/computer_commands.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/computers/add_computer_dialog.h"
#include "widgets/computers/computer_card.h"
#include "widgets/computers/needs_input_card.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const Instant kComputersGalleryNow = Instant::fromSeconds(1798588800); // 2026-12-30

class ComputersGalleryClock final : public Clock
{
public:
    Instant now() const override { return kComputersGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

// A still picture: no timer fires.
class ComputersGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

// Answers every change at once; an enrolment with a fixed code that stays waiting.
class ComputersGalleryCommands final : public ComputerCommands
{
public:
    QCoro::Task<Json> createEnrollmentCode(QString, QString) override { co_return enrolment(); }
    QCoro::Task<Json> reissueEnrollmentCode(QString) override { co_return enrolment(); }
    QCoro::Task<Json> enrollmentStatus(QString) override { co_return Json{{"code_id", "c-gallery"}, {"status", "waiting"}}; }
    std::function<void()> followEnrollment(QString, std::function<void(const Json&)>) override
    {
        return [] {};
    }
    QCoro::Task<void> updateComputer(QString, Json) override { co_return; }
    QCoro::Task<void> updateComputerNow(QString) override { co_return; }
    QCoro::Task<void> revokeComputer(QString) override { co_return; }
    QCoro::Task<void> addRepository(QString, QString, QString) override { co_return; }
    QCoro::Task<void> removeResource(QString, QString) override { co_return; }
    QCoro::Task<QString> respond(QString, Json, bool) override { co_return QStringLiteral("accepted"); }

private:
    static Json enrolment()
    {
        return Json{{"code", "k7Hq2mXv9"},
                    {"code_id", "c-gallery"},
                    {"install_command", ""},
                    {"expires_at", formatWireTime(kComputersGalleryNow.plusMillis(15 * 60 * 1000))}};
    }
};

Json computersGalleryOnline()
{
    return Json{{"id", "studio"},
                {"kind", "personal"},
                {"location", "desk"},
                {"state", "online"},
                {"display_name", "Studio Mac"},
                {"platform", "darwin-arm64"},
                {"host_version", "0.3.2"},
                {"can_use", true},
                {"can_administer", true},
                {"shell_enabled", true},
                {"capabilities",
                 {{"compute", {{"ready", true}}},
                  {"terminal", {{"ready", true}, {"interactive", true}, {"persistent", true}}},
                  {"workspace", {{"ready", true}}},
                  {"coding_agent", {{"ready", false}, {"detail", "Sign in to the coding agent on this computer."}}}}},
                {"in_use", {{"terminal", 2}}},
                {"resources",
                 {{{"kind", "repository"}, {"id", "r1"}, {"display_name", "tolvik"},
                   {"target_ref", {{"path", "/Users/ana/code/tolvik"}}}, {"busy", true}},
                  {{"kind", "repository"}, {"id", "r2"}, {"target_ref", {{"path", "/Users/ana/code/site"}}}, {"busy", false}}}}};
}

Json computersGalleryOffline()
{
    return Json{{"id", "laptop"},
                {"kind", "personal"},
                {"location", "desk"},
                {"state", "offline"},
                {"display_name", "Travel laptop"},
                {"platform", "linux-x64"},
                {"host_version", "0.2.4"},
                {"last_seen_at", "2026-12-28T17:42:10Z"},
                {"can_use", true},
                {"can_administer", true},
                {"capabilities", {{"terminal", {{"ready", false}, {"detail", "The host is not connected."}}}}}};
}

Json computersGalleryUpdating()
{
    return Json{{"id", "build"},
                {"kind", "personal"},
                {"location", "desk"},
                {"state", "online"},
                {"display_name", "Build box"},
                {"platform", "linux-x64"},
                {"host_version", "0.3.0"},
                {"can_use", true},
                {"can_administer", true},
                {"pending_update", {{"kind", "host"}, {"version", "0.3.3"}, {"sessions", 1}, {"restart_at", "2026-12-31T09:30:00Z"}}},
                {"capabilities", {{"terminal", {{"ready", true}, {"interactive", true}, {"persistent", false}}}}},
                {"in_use", {{"terminal", 1}}}};
}

} // namespace

ComputersGallery::ComputersGallery(QString shows, QWidget* parent)
    : QWidget(parent), _commands(std::make_unique<ComputersGalleryCommands>()),
      _clock(std::make_unique<ComputersGalleryClock>()), _scheduler(std::make_unique<ComputersGalleryScheduler>())
{
    setObjectName(QStringLiteral("computersGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    auto* page = new QVBoxLayout(this);
    if (shows == u"section") {
        resize(760, 1100);
        page->setContentsMargins(16, 16, 16, 16);
        page->setSpacing(12);
        auto* header = new QHBoxLayout();
        header->addStretch(1);
        auto* connect = new AppButton(QStringLiteral("Connect"), this);
        connect->setSize(AppButtonSize::sm);
        connect->setIcon(0xE13D);
        header->addWidget(connect);
        page->addLayout(header);
        auto* online = new ComputerCard(computersGalleryOnline(), *_commands, this);
        online->setExpanded(true);
        page->addWidget(online);
        page->addWidget(new ComputerCard(computersGalleryOffline(), *_commands, this));
        page->addWidget(new ComputerCard(computersGalleryUpdating(), *_commands, this));
        page->addStretch(1);
    } else if (shows == u"enroll") {
        resize(560, 620);
        page->setContentsMargins(40, 40, 40, 40);
        AddComputerDialogOptions options;
        options.personalTeamId = QStringLiteral("team-gallery");
        options.backendUrl = QStringLiteral("https://api.tolvik.example");
        options.clock = _clock.get();
        options.scheduler = _scheduler.get();
        auto* title = new QWidget(this);
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(new ThemedLabel(
            QStringLiteral("Add your computer"), [] { return AppleTypography::role(AppleTypography::semibold(), 17).toFont(); },
            [] { return currentTokens().ink(90); }, title));
        titleRow->addWidget(new ScopeTag(SettingScope::personal, QString(), false, title));
        titleRow->addStretch(1);
        auto* dialog = new AddComputerDialog(*_commands, std::move(options));
        page->addWidget(new AdaptivePanel(title, dialog, {dialog->actionsBar()}, 480, 0, false, false, this));
        dialog->mint();
    } else {
        resize(620, 560);
        page->setContentsMargins(24, 24, 24, 24);
        page->addWidget(new NeedsInputCard(Json{{"id", "q1"},
                                                {"prompt", "Which branch should the release notes go to?"},
                                                {"wendo_reason", "Two release branches are open."}},
                                           *_commands, this));
        page->addWidget(new NeedsInputCard(Json{{"id", "q2"},
                                                {"title", "Push to main?"},
                                                {"kind", "approval_required"},
                                                {"prompt", "The tests pass. Push the fix straight to main?"},
                                                {"action_taken", true}},
                                           *_commands, this));
        page->addStretch(1);
    }
}

ComputersGallery::~ComputersGallery() = default;

} // namespace tolvik
