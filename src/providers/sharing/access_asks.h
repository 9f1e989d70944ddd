#pragma once

#include "models/sharing/share.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// Where one request for access stands; no entry means not asked yet.
struct AskState
{
    enum class Kind { Asking, Asked, Failed };
    Kind kind = Kind::Asking;
    std::optional<AccessSuggestionResult> result; // with Asked

    bool operator==(const AskState&) const = default;
};

// "task:<id>", "document:<id>": one locked item wherever it is shown.
QString accessAskKey(ResourceType resourceType, const QString& resourceId);

// What the window asked for, per item; starts over when the user changes.
// Never stored: a restarted app may ask again.
class AccessAsksNotifier final : public StateNotifier<QMap<QString, AskState>>
{
public:
    explicit AccessAsksNotifier(StateContainer& container);

    std::optional<AskState> entry(const QString& key) const;
    // Fixture screens show answers without a backend.
    void showForPreview(QMap<QString, AskState> asks) { setState(std::move(asks)); }
    // Asks the item's owners, naming the room open in the window; any failure
    // is kept as Failed. A second ask while one runs does nothing.
    [[nodiscard]] QCoro::Task<void> ask(ResourceType resourceType, QString resourceId);

private:
    void put(const QString& key, AskState entry);

    StateContainer* _container;
    quint64 _generation = 0; // a user change drops answers meant for the earlier one
};
extern const Provider<AccessAsksNotifier> accessAsksProvider;

} // namespace tolvik
