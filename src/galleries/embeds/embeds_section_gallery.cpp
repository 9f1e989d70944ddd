#include "galleries/embeds/embeds_section_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/time/clock.h"
#include "galleries/embeds/embed_editors_gallery.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_people_list.h"
#include "widgets/embeds/embeds_section.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const Instant kEmbedsGalleryNow = Instant::fromSeconds(1798588800); // 2026-12-30

class EmbedsGalleryClock final : public Clock
{
public:
    Instant now() const override { return kEmbedsGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

// A still picture: no timer fires.
class EmbedsGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

Embed galleryEmbed(const char* id, const char* name)
{
    Embed embed;
    embed.id = QString::fromLatin1(id);
    embed.teamId = QStringLiteral("acme");
    embed.name = QString::fromLatin1(name);
    return embed;
}

} // namespace

EmbedsSectionGallery::EmbedsSectionGallery(QWidget* parent)
    : QWidget(parent), _clock(std::make_unique<EmbedsGalleryClock>()),
      _scheduler(std::make_unique<EmbedsGalleryScheduler>())
{
    resize(820, 2600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    Embed help = galleryEmbed("e-help", "Harbour help desk");
    help.allowedOrigins = {QStringLiteral("https://harbour.example"), QStringLiteral("https://shop.harbour.example")};
    help.previousSecretExpiresAt = QStringLiteral("2026-12-30T00:30:00Z"); // 30 minutes on
    help.snippets = {
        EmbedSnippet{QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("index.html"),
                     QStringLiteral("<script src=\"https://harbour.example/wendo.js\" data-embed=\"e-help\"></script>")},
        EmbedSnippet{QStringLiteral("node"), QStringLiteral("Node"), QStringLiteral("session.js"),
                     QStringLiteral("const session = await wendo.startSession({ secret: process.env.WENDO_SECRET });")},
    };
    Embed sales = galleryEmbed("e-sales", "Sales questions");
    sales.hasSecret = true;
    sales.status = EmbedStatus::disabled;

    Clock& clock = *_clock;
    Scheduler& scheduler = *_scheduler;
    auto* section = new EmbedsSection(
        [&clock, &scheduler](const Embed& embed, bool open, QWidget* parent) {
            std::optional<QString> failure;
            if (embed.id == QLatin1String("e-sales"))
                failure = QStringLiteral("Only owners and admins can change this embed.");
            EmbedCardBlocks blocks;
            blocks.people = [](const Embed& shown, QWidget* into) -> QWidget* {
                auto* people = new EmbedPeopleList(shown.id, into);
                people->setView({.people = galleryEmbedPeople(), .loaded = true});
                return people;
            };
            blocks.previewRoomTable = [](EmbedRoomTable) -> QCoro::Task<EmbedTableDryRun> { co_return EmbedTableDryRun{}; };
            blocks.saveRoomTable = [](EmbedRoomTable) -> QCoro::Task<std::optional<EmbedTableSaveRefusal>> {
                co_return std::nullopt;
            };
            return new EmbedCard(EmbedCardView{embed, open, {}, failure, false}, clock, scheduler, parent,
                                 std::move(blocks));
        },
        this);
    EmbedsSectionView view;
    view.permitted = true;
    view.featureAllowed = true;
    view.workspaceName = QStringLiteral("Acme");
    view.embeds = {help, sales};
    view.hydrated = true;
    section->setView(view);
    section->setOpenCard(help.id);
    column->addWidget(section);
}

EmbedsSectionGallery::~EmbedsSectionGallery() = default;

void EmbedsSectionGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
