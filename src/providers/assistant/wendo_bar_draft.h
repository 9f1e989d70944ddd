#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QMap>
#include <QString>

#include <memory>

namespace tolvik {

// Whose bar draft: the active workspace and the signed-in user.
struct WendoBarDraftKey
{
    QString teamId;
    QString userId;

    QString text() const { return teamId + QLatin1Char('|') + userId; }
    bool operator==(const WendoBarDraftKey&) const = default;
};

// The assistant bar's draft text per workspace and user.
class WendoBarDraftNotifier final : public StateNotifier<QMap<QString, QString>>
{
public:
    WendoBarDraftNotifier() : StateNotifier(QMap<QString, QString>{}) {}

    QString text(const WendoBarDraftKey& key) const { return state().value(key.text()); }
    void setText(const WendoBarDraftKey& key, const QString& text)
    {
        if (state().value(key.text()) == text)
            return;
        QMap<QString, QString> drafts = state();
        drafts.insert(key.text(), text);
        setState(std::move(drafts));
    }
    // Empties a non-empty draft once its send was accepted.
    void clearAfterAcceptedSend(const WendoBarDraftKey& key)
    {
        if (!text(key).isEmpty())
            setText(key, QString());
    }
};

inline const Provider<WendoBarDraftNotifier> wendoBarDraftProvider{
    "wendoBarDraftProvider", [](StateContainer&) { return std::make_unique<WendoBarDraftNotifier>(); }};

} // namespace tolvik
