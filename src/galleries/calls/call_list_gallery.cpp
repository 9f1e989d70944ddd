#include "galleries/calls/call_list_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kCallListGalleryPhone = 0xE133; // phone
constexpr char32_t kCallListGalleryVideo = 0xE1A5; // video
constexpr char32_t kCallListGalleryClock = 0xE250; // clock

class CallListGalleryPage final : public QWidget
{
public:
    CallListGalleryPage()
    {
        setObjectName(QStringLiteral("callListGallery"));
        resize(560, 720);
        new OverlayHost(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(4);

        column->addWidget(new CallLensSectionHeader(QStringLiteral("Ongoing"), this));
        CallListTileInputs live;
        live.leading.icon = kCallListGalleryVideo;
        live.leading.live = true;
        live.leading.liveDot = true;
        live.title = QStringLiteral("Design review");
        live.meta = {CallListMeta{kCallListGalleryClock, QStringLiteral("Started 10:02")},
                     CallListMeta{0, QStringLiteral("4 people")}};
        live.tone = CallListTone::live;
        live.tappable = true;
        auto* liveTile = addTile(column, live);
        auto* join = new CallJoinButton(QStringLiteral("Join"));
        join->setPrimary(true);
        join->setActionable(true);
        liveTile->setTrailing(join);

        CallListTileInputs waiting;
        waiting.leading.icon = kCallListGalleryPhone;
        waiting.leading.color = currentTokens().colors.warning;
        waiting.title = QStringLiteral("Recording on this computer");
        waiting.meta = {CallListMeta{0, QStringLiteral("Pick a workspace to keep it")}};
        waiting.tone = CallListTone::waiting;
        addTile(column, waiting);

        column->addWidget(new CallLensSectionHeader(QStringLiteral("History"), this));
        CallListTileInputs missed;
        missed.leading.icon = kCallListGalleryPhone;
        missed.title = QStringLiteral("Call from Noor");
        missed.meta = {CallListMeta{0, QStringLiteral("Yesterday")}, CallListMeta{0, QStringLiteral("No answer")}};
        missed.tone = CallListTone::missed;
        missed.menuItems = {CallListMenuItem{QStringLiteral("call-back"), QStringLiteral("Call back")},
                            CallListMenuItem{QStringLiteral("delete"), QStringLiteral("Delete"), true}};
        missed.tappable = true;
        auto* missedTile = addTile(column, missed);
        auto* back = new CallJoinButton(QStringLiteral("Call back"));
        back->setActionable(true);
        missedTile->setTrailing(back);

        CallListTileInputs plain;
        plain.leading.label = QStringLiteral("AL");
        plain.leading.color = currentTokens().colors.mePrimary;
        plain.title = QStringLiteral("Call started by you");
        plain.meta = {CallListMeta{0, QStringLiteral("Mon 14:10")}, CallListMeta{0, QStringLiteral("1 h 5 min")}};
        plain.subtitle = QStringLiteral("Design");
        plain.error = QStringLiteral("The notes could not be written");
        plain.menuItems = {CallListMenuItem{QStringLiteral("open"), QStringLiteral("Open notes")}};
        addTile(column, plain);

        column->addWidget(new CallLensSectionHeader(QStringLiteral("Upcoming"), this));
        CallListTileInputs upcoming;
        upcoming.leading.color = currentTokens().colors.success;
        upcoming.title = QStringLiteral("Weekly sync");
        upcoming.meta = {CallListMeta{kCallListGalleryClock, QStringLiteral("Tomorrow 09:00")}};
        auto* upcomingTile = addTile(column, upcoming);
        upcomingTile->setTrailing(new CallJoinButton(QStringLiteral("Join Zoom")));
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    CallListTile* addTile(QVBoxLayout* column, CallListTileInputs inputs)
    {
        auto* tile = new CallListTile(this);
        tile->setInputs(std::move(inputs));
        column->addWidget(tile);
        return tile;
    }
};

} // namespace

std::unique_ptr<QWidget> createCallListGallery()
{
    return std::make_unique<CallListGalleryPage>();
}

} // namespace tolvik
