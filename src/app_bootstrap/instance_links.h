#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

struct LaunchOptions;
class SingleInstanceGuard;

// For a normal start: hands the links to an app that already runs (then the
// caller ends with exit code 0, `forwarded` set), or becomes the running app:
// queues the command line's links in IncomingLinks, and later ones forwarded
// by other starts, and brings `window()` forward on each such start.
std::unique_ptr<SingleInstanceGuard> installSingleInstance(const LaunchOptions& options,
                                                           std::function<QWidget*()> window, bool* forwarded);

// Hands "open this chat" to the host's notification channel as an intent.
void deliverOpenChat(const QString& chatId);

} // namespace tolvik
