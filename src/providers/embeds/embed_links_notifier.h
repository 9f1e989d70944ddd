#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/embeds/embed_answers.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct EmbedLinksState
{
    QList<EmbedLink> links; // the backend's order
    bool loading = true;
    std::optional<QString> error;

    bool operator==(const EmbedLinksState&) const = default;
};

struct EmbedLinksCalls
{
    std::function<QCoro::Task<QList<EmbedLink>>()> links;
    std::function<QCoro::Task<void>(QString embedId)> unlink;
};

// The products the signed-in user's account is linked to. Loads once when made.
class EmbedLinksNotifier final : public StateNotifier<EmbedLinksState>
{
public:
    // What the links show for a failed unlink: the connection sentence, the backend's own words for
    // a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    explicit EmbedLinksNotifier(EmbedLinksCalls calls);

    // Reloads; never throws, a failure is held in `error`.
    [[nodiscard]] QCoro::Task<void> load();
    // Removes the link on the backend, then from the list; a failure is thrown.
    [[nodiscard]] QCoro::Task<void> unlink(EmbedLink link);

private:
    EmbedLinksCalls _calls;
};

// One per window, made anew for each signed-in user.
extern const Provider<EmbedLinksNotifier> embedLinksProvider;

} // namespace tolvik
