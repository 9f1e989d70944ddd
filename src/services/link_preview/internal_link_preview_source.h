#pragma once

#include "core/links/internal_links.h"
#include "models/chat/links/internal_link_previews.h"
#include "services/link_preview/internal_link_resolvers.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class InternalLinkPreviewCache;

// Previews of in-app links for one signed-in account, loaded once per target
// and kept for the account's life; the message rows and link cards watch it.
// What the window holds (loaded tasks, the document reader, upcoming meetings)
// answers first; else the backend. A task or document the backend refuses with
// 403 becomes a locked preview; a call invite never asks anything.
class InternalLinkPreviewSource final : public InternalLinkPreviews
{
    Q_OBJECT

public:
    // Answers the backend's preview object for a target (null: nobody signed in,
    // nothing asked); throws BackendApiException.
    using Fetcher = std::function<QCoro::Task<Json>(InternalLinkTarget target)>;

    // GET "/api/v1/internal-link-preview" with "kind" and "id", asked with `tokens` and only while
    // they give one.
    static Fetcher backendFetcher(std::function<std::optional<QString>()> tokens);

    // none: nobody's (nothing is asked).
    explicit InternalLinkPreviewSource(Fetcher fetcher = {}, QObject* parent = nullptr);

    // Keeps previews for this user in the cache: a cached preview shows at
    // once and is refreshed in the background; a lock removes it.
    void setPersistence(QString userId, const InternalLinkPreviewCache* cache);
    void setLocalSources(InternalLinkLocalSources sources) { _local = std::move(sources); }
    ~InternalLinkPreviewSource() override;

    // The current state; the first ask starts loading.
    InternalLinkPreviewState state(const InternalLinkTarget& target) override;
    // True while the viewer is known to be refused the item (the last value's mark).
    bool isLocked(const InternalLinkTarget& target) override;
    // A newer copy of an item the window holds (a document edited in a pane):
    // a target already shown takes it (stored too); one never asked for is left alone.
    void takeLocal(const InternalLinkTarget& target, const InternalLinkPreview& preview);
    // Forgets everything (sign-out, another account).
    void clear();

private:
    QCoro::Task<> load(InternalLinkTarget target, AliveGuard alive);
    // The preview from what the window holds; none sends the target to the backend.
    static QCoro::Task<std::optional<InternalLinkPreview>> resolveLocally(InternalLinkTarget target,
                                                                          InternalLinkLocalSources local);

    Fetcher _fetcher;
    InternalLinkLocalSources _local;
    QString _userId;
    const InternalLinkPreviewCache* _cache = nullptr;
    QHash<InternalLinkTarget, InternalLinkPreviewState> _states;
    AliveToken _alive;
};

} // namespace tolvik
