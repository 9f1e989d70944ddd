#include "galleries/settings/transcript_words_gallery.h"

#include "providers/state/state_container.h"
#include "providers/teams/transcript_words_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/transcript_words_section.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/display/collapsible_section.h"

#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

TranscriptWords transcriptWordsGalleryList(const QString& look)
{
    TranscriptWords words;
    if (look != QLatin1String("empty"))
        words.words = {QStringLiteral("Acme Corp"), QStringLiteral("Brisko"), QStringLiteral("Kubernetes"),
                       QStringLiteral("Ana Lindqvist")};
    words.automatic = {QStringLiteral("Wendo"), QStringLiteral("Northwind"), QStringLiteral("Launch plan"),
                       QStringLiteral("Design"), QStringLiteral("Priya Raman")};
    return words;
}

} // namespace

TranscriptWordsGallery::TranscriptWordsGallery(QString look, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("transcriptWordsGallery"));
    resize(720, 760);
    // An add that is never answered, so the list shows a word on its way.
    auto held = std::make_shared<Completer<QString>>();
    std::vector<ProviderOverride> overrides;
    overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-gallery"))));
    overrides.push_back(transcriptWordsProvider.overrideWith([look, held](StateContainer&, const QString& id) {
        TranscriptWordsNotifier::Ops ops;
        ops.get = [look](QString) -> QCoro::Task<TranscriptWords> {
            if (look == QLatin1String("error"))
                throw BackendApiException(std::nullopt, QStringLiteral("network_error"),
                                          QStringLiteral("Couldn't reach the server. Check your connection."));
            co_return transcriptWordsGalleryList(look);
        };
        ops.add = [look, held](QString, QString word) -> QCoro::Task<QString> {
            if (look == QLatin1String("failures"))
                throw BackendApiException(422, QStringLiteral("too_many"), QStringLiteral("This workspace has 80 words already."));
            co_await held->task();
            co_return word;
        };
        ops.remove = [look](QString, QString) -> QCoro::Task<void> {
            if (look == QLatin1String("failures"))
                throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Only admins can remove words."));
            co_return;
        };
        return std::make_unique<TranscriptWordsNotifier>(QString(), id, std::move(ops), nullptr);
    }));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));
    auto* section = new TranscriptWordsSection(*_scope, this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(section);
    TranscriptWordsNotifier& words = _scope->read(transcriptWordsProvider(QStringLiteral("team-gallery")));
    if (look == QLatin1String("list")) {
        spawn(words.add(QStringLiteral("Quarterly OKRs")), "transcript words gallery add");
        if (auto* fold = section->findChild<CollapsibleSection*>())
            fold->setOpen(true);
    } else if (look == QLatin1String("failures")) {
        spawn(words.add(QStringLiteral("Roadmap")), "transcript words gallery add");
        spawn(words.remove(QStringLiteral("Brisko")), "transcript words gallery remove");
    }
}

TranscriptWordsGallery::~TranscriptWordsGallery() = default;

} // namespace tolvik
