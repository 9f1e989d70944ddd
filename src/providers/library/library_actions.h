#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "utils/async/completer.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// A page being made: the optimistic page shown at once and the creation,
// which completes with the stored page or none when it failed.
struct LibraryPageCreation
{
    Document page;
    Completer<std::optional<Document>> created;
};

// The library's page actions for one window.
class LibraryActions
{
public:
    explicit LibraryActions(StateContainer& state);
    virtual ~LibraryActions();

    // None without a signed-in user; otherwise the optimistic page (a new id,
    // no title) and its creation in the active workspace. `kind`,
    // `lifecycle`, `parentId` and `role` describe the page to make.
    virtual std::optional<LibraryPageCreation> createNow(std::optional<QString> kind = {},
                                                         std::optional<QString> lifecycle = {},
                                                         std::optional<QString> parentId = {},
                                                         std::optional<QString> role = {});

protected:
    StateContainer& state() const { return *_state; }

private:
    StateContainer* _state;
};

} // namespace tolvik
