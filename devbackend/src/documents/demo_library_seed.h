#pragma once

#include <QString>

namespace tolvik::devbackend {

class Store;

// The demo workspace's Library: three functions, a collection inside one of them and its pages
// (a labelled draft, a process, a plain page), and a page of the demo user's own.
void seedDemoLibrary(Store& store, const QString& workspaceId, const QString& userId);

} // namespace tolvik::devbackend
