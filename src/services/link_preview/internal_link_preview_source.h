#pragma once

#include "core/links/internal_links.h"
#include "models/chat/links/internal_link_previews.h"
#include "utils/json/json.h"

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
// A task or document the backend refuses with 403 becomes a locked preview.
class InternalLinkPreviewSource final : public InternalLinkPreviews
{
    Q_OBJECT

public:
    // Answers the backend's preview object for a target; throws BackendApiException.
    using Fetcher = std::function<QCoro::Task<Json>(InternalLinkTarget target)>;

    // none: GET "/api/v1/internal-link-preview" with "kind" and "id".
    explicit InternalLinkPreviewSource(Fetcher fetcher = {}, QObject* parent = nullptr);

    // Keeps previews for this user in the cache: a cached preview shows at
    // once and is refreshed in the background; a lock removes it.
    void setPersistence(QString userId, const InternalLinkPreviewCache* cache);
    ~InternalLinkPreviewSource() override;

    // The current state; the first ask starts loading.
    InternalLinkPreviewState state(const InternalLinkTarget& target) override;
    // True while the viewer is known to be refused the item (the last value's mark).
    bool isLocked(const InternalLinkTarget& target) override;
    // Forgets everything (sign-out, another account).
    void clear();

private:
    QCoro::Task<> load(InternalLinkTarget target, std::shared_ptr<bool> alive);

    Fetcher _fetcher;
    QString _userId;
    const InternalLinkPreviewCache* _cache = nullptr;
    QHash<InternalLinkTarget, InternalLinkPreviewState> _states;
    std::shared_ptr<bool> _alive;
};

} // namespace tolvik
