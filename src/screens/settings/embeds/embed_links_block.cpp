#include "screens/settings/embeds/embed_links_block.h"

#include "core/features/app_feature.h"
#include "providers/embeds/embed_links_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/embeds/embed_links_section.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<std::optional<QString>> unlinkTelling(QPointer<EmbedLinksNotifier> holder, EmbedLink link)
{
    if (!holder)
        co_return std::nullopt;
    try {
        QCoro::Task<void> sent = holder->unlink(std::move(link));
        co_await std::move(sent);
    } catch (...) {
        co_return EmbedLinksNotifier::failureText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace

EmbedLinksSection* embedLinksBlock(StateContainer& state, const QString& header, QWidget* parent)
{
    auto* section = new EmbedLinksSection(header, parent);
    auto& links = state.read(embedLinksProvider);
    auto& feature = state.read(featurePolicyDecisionProvider(AppFeature::embed));
    QPointer<EmbedLinksNotifier> holder(&links);
    auto render = [section, &links, &feature] {
        const EmbedLinksState& s = links.state();
        section->setView(EmbedLinksView{feature.state().available, s.links, s.loading, s.error});
    };
    listen(links, section, [render](const EmbedLinksState&) { render(); }, true);
    listen(feature, section, [render](const FeaturePolicyDecision&) { render(); });
    section->setUnlink([holder](EmbedLink link) { return unlinkTelling(holder, std::move(link)); });
    QObject::connect(section, &EmbedLinksSection::retryRequested, section, [holder] {
        if (holder)
            spawn(holder->load(), "embeds.links-retry");
    });
    return section;
}

} // namespace tolvik
