#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <compare>
#include <memory>

namespace tolvik {

// Whose bar draft: the active workspace and the signed-in user.
struct WendoBarDraftKey
{
    QString teamId;
    QString userId;

    QString text() const { return teamId + QLatin1Char('|') + userId; }
    bool operator==(const WendoBarDraftKey&) const = default;
    std::strong_ordering operator<=>(const WendoBarDraftKey& other) const
    {
        if (const int team = teamId.compare(other.teamId); team != 0)
            return team < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        const int user = userId.compare(other.userId);
        return user == 0 ? std::strong_ordering::equal
                         : (user < 0 ? std::strong_ordering::less : std::strong_ordering::greater);
    }
};

// The assistant bar's draft text of one workspace and user; empty at first,
// kept in memory only.
class WendoBarDraftNotifier final : public StateNotifier<QString>
{
public:
    WendoBarDraftNotifier() : StateNotifier(QString()) {}

    void setText(const QString& text)
    {
        if (state() != text)
            setState(text);
    }
    // Empties a non-empty draft once its send was accepted.
    void clearAfterAcceptedSend()
    {
        if (!state().isEmpty())
            setState(QString());
    }
};

// One member per key for the life of the window's container: never disposed
// when unwatched, never written to storage.
extern const FamilyProvider<WendoBarDraftNotifier, WendoBarDraftKey> wendoBarDraftProvider;

} // namespace tolvik
