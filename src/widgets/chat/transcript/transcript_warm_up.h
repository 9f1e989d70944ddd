#pragma once

#include <QList>

#include <functional>

namespace tolvik {

// What the first room opened would otherwise pay while the user waits: the
// avatar disc font's match, the message text finders' compiles, and the chat
// body font's first shaping and glyphs. Each step is small and runs on its
// own; nothing is shown and nothing joins a transcript's laid-out texts.
// `viewportWidth` is the window's width (the transcript's text sizes follow it).
QList<std::function<void()>> transcriptWarmUpSteps(int viewportWidth);

} // namespace tolvik
