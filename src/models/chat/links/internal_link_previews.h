#pragma once

#include "core/links/internal_links.h"
#include "models/chat/links/internal_link_preview.h"

#include <QObject>

#include <optional>

namespace tolvik {

// The state of one target's preview, as the card draws it.
struct InternalLinkPreviewState
{
    enum class Phase { loading, loaded, failed };
    Phase phase = Phase::loading;
    std::optional<InternalLinkPreview> preview;
};

// The previews of in-app links the message rows and link cards read and watch; the
// signed-in account's source implements it.
class InternalLinkPreviews : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The current state; the first ask starts loading.
    virtual InternalLinkPreviewState state(const InternalLinkTarget& target) = 0;
    // True while the viewer is known to be refused the item.
    virtual bool isLocked(const InternalLinkTarget& target) = 0;

Q_SIGNALS:
    void previewChanged(const tolvik::InternalLinkTarget& target);
};

} // namespace tolvik
