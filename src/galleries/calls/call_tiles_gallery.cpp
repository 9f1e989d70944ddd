#include "galleries/calls/call_tiles_gallery.h"

#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace tolvik {
namespace {

CallPerson tilesGalleryPerson(const char* identity, const char* name)
{
    CallPerson person;
    person.identity = QString::fromLatin1(identity);
    person.key = stableKey(person.identity);
    person.userId = person.identity;
    person.name = QString::fromLatin1(name);
    return person;
}

QList<CallPerson> tilesGalleryRoster()
{
    CallPerson mira = tilesGalleryPerson(kLocalIdentity, "Mira Lind");
    mira.key = QStringLiteral("local");
    mira.isLocal = true;
    mira.speaking = true;
    mira.sharingScreen = true;
    CallPerson jo = tilesGalleryPerson("user-jo", "Jo Berg");
    jo.hasVideo = true;
    CallPerson ana = tilesGalleryPerson("user-ana", "Ana Costa");
    ana.sharingScreen = true;
    ana.muted = true;
    CallPerson ben = tilesGalleryPerson("user-ben", "Ben Okafor");
    ben.presence = CallPresence::onHold;
    return {mira, jo, ana, ben};
}

// The page gives remote people how they play for this user.
CallCardLayoutInputs tilesGalleryInputs(const std::optional<QString>& staged)
{
    CallCardLayoutInputs inputs = callCardLayoutInputs(tilesGalleryRoster(), staged);
    const auto withAudio = [](CallGridTile& tile) {
        if (!tile.card.person.isLocal)
            tile.controls.peerAudio = PeerAudio{tile.card.person.identity == "user-jo" ? 60 : 100, false};
    };
    if (inputs.stage)
        withAudio(*inputs.stage);
    for (CallGridTile& tile : inputs.tiles)
        withAudio(tile);
    return inputs;
}

QImage tilesGalleryFrame(QColor top, QColor bottom, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter.fillRect(image.rect(), shade);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(224, 182, 150));
    painter.drawEllipse(QRectF(size.width() * 0.4, size.height() * 0.25, size.width() * 0.2, size.height() * 0.4));
    return image;
}

} // namespace

CallTilesGallery::CallTilesGallery(QWidget* parent) : QWidget(parent)
{
    resize(1480, 620);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* jo = new CallVideoSource(QStringLiteral("user-jo"), false, this);
    jo->setFrame(tilesGalleryFrame(QColor(96, 120, 150), QColor(40, 60, 90), QSize(640, 360)));
    auto* anaScreen = new CallVideoSource(QStringLiteral("user-ana"), true, this);
    anaScreen->setFrame(tilesGalleryFrame(QColor(236, 239, 243), QColor(200, 205, 215), QSize(1280, 800)));
    _sources = {jo, anaScreen};
    const CallVideoFor videoFor = [this](const CallPerson& person, CallFeedKind feed) -> CallVideoSource* {
        for (CallVideoSource* source : std::as_const(_sources)) {
            if (source->identity() == person.identity && source->screen() == (feed == CallFeedKind::screen))
                return source;
        }
        return nullptr;
    };
    for (const bool staged : {false, true}) {
        auto* layout = new CallCardLayout(this);
        layout->setVideoFor(videoFor);
        layout->setInputs(tilesGalleryInputs(staged ? std::optional<QString>(QStringLiteral("user-ana")) : std::nullopt),
                          false);
        row->addWidget(layout, 1);
        if (staged)
            _staged = layout;
    }
    new OverlayHost(this);
}

CallTilesGallery::~CallTilesGallery() = default;

void CallTilesGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The staged person's menu, open where a secondary click on the stage would put it.
    if (CallTile* stage = _staged ? _staged->stageTile() : nullptr) {
        AnchoredMenu* menu = stage->personMenu()->menu();
        if (!menu->isOpen())
            menu->open(stage->body()->mapTo(window(), QPoint(60, 60)), false);
    }
}

void CallTilesGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
