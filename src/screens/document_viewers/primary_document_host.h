#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

// Wraps the documents screen's primary page so an item of its linked column can become the
// primary page in place; the linked work (ranked above the documents) installs it
// (installPrimaryDocumentHost). Given the host it made before, it shows `child` under `key` in it
// and answers it; given none, it makes one under `parent`. None installed: the page stands alone.
using PrimaryDocumentHost = std::function<QWidget*(QWidget* host, QString key, QWidget* child, QWidget* parent)>;

extern const Provider<ValueNotifier<std::shared_ptr<const PrimaryDocumentHost>>> primaryDocumentHostProvider;

} // namespace tolvik
