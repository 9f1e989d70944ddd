#include "galleries/link_cards/internal_link_cards_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "services/backend/backend_api_exception.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "utils/async/completer.h"
#include "widgets/link_cards/internal_link_cards.h"
#include "widgets/ui/text/themed_label.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

QCoro::Task<Json> linkCardsGalleryPreview(InternalLinkTarget target, Completer<Json> never)
{
    if (target.id == QStringLiteral("slow")) {
        Json answer = co_await never.task();
        co_return answer;
    }
    if (target.id == QStringLiteral("secret"))
        throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("no"));
    if (target.kind == InternalLinkKind::Meeting)
        co_return Json{{"kind", "meeting"}, {"id", "harbour-sync"}, {"title", "Harbour sync"},
                       {"subtitle", "1h ago \u00b7 started"}, {"status", "started"}, {"badges", {"4 participants"}},
                       {"joinable", true}};
    co_return Json{{"kind", "task"}, {"id", "t1"}, {"title", "Repaint the north pier"}, {"status", "In progress"},
                   {"badges", {"High", "Due Mar 9"}}, {"avatars", {{{"name", "Ann Lee"}}, {{"name", "Bo Ek"}}}}};
}

QLabel* linkCardsGalleryText(const QString& text)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::role(AppleTypography::regular(), 13).toFont(); },
        [] { return currentTokens().ink(80); });
    label->setWordWrap(true);
    return label;
}

} // namespace

InternalLinkCardsGallery::InternalLinkCardsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("internalLinkCardsGallery"));
    resize(420, 760);
    const Completer<Json> never;
    _previews = std::make_unique<InternalLinkPreviewSource>(
        [never](InternalLinkTarget target) { return linkCardsGalleryPreview(std::move(target), never); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    const QString linked = QStringLiteral(
        "Before the storm: https://tolvik.app/tasks/t1 then https://tolvik.app/meet/harbour-sync, "
        "the plan at https://tolvik.app/docs/secret and https://tolvik.app/tasks/slow (and t1 again: "
        "https://tolvik.app/tasks/t1).");
    column->addWidget(linkCardsGalleryText(linked));
    auto* cards = new InternalLinkCards(_previews.get(), [](const InternalLinkTarget&) {});
    cards->setText(linked);
    column->addWidget(cards);
    column->addSpacing(24);
    const QString plain = QStringLiteral("No links here: this text has no cards under it.");
    column->addWidget(linkCardsGalleryText(plain));
    auto* none = new InternalLinkCards(_previews.get(), [](const InternalLinkTarget&) {});
    none->setText(plain);
    column->addWidget(none);
    column->addWidget(linkCardsGalleryText(QStringLiteral("(the next text follows at once)")));
    column->addStretch(1);
}

InternalLinkCardsGallery::~InternalLinkCardsGallery() = default;

} // namespace tolvik
