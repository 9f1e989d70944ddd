#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class StateContainer;
struct Document;

// What a document page shows of the library's collection overview, which sits above the editor
// and installs it (installDocumentOverviewViews); none: a page shows no overview.
struct DocumentOverviewViews
{
    // Whether the page shows an overview.
    std::function<bool(StateContainer& state, const Document& document)> shows;
    // The row under the page's title; `share` runs the page's share.
    std::function<QWidget*(StateContainer& state, const Document& document, std::function<void()> share,
                           QWidget* parent)>
        header;
    // The body under the page's text.
    std::function<QWidget*(StateContainer& state, const Document& document, QWidget* parent)> body;
};

extern const Provider<ValueNotifier<std::shared_ptr<const DocumentOverviewViews>>> documentOverviewViewsProvider;

} // namespace tolvik
