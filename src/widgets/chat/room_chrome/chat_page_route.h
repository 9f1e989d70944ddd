#pragma once

#include <QString>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvik {

// Lays `page` over what `context` shows: pushed onto the nearest page stack
// (Navigator) around `context`, else opened as a side or bottom sheet over its
// window named `title`. The stack or sheet owns the page.
void pushChatPage(QWidget* context, QWidget* page, const QString& title);

// Takes a page opened by pushChatPage away again.
void closeChatPage(QWidget* page);

// Gives `page` the ground and top bar of a chat page (a leading close or
// back button named `leadingKey` that runs `onLeading`, then `title`) over a
// scrolling body; returns the body's column.
QVBoxLayout* buildChatPageFrame(QWidget* page, char32_t leadingGlyph, const QString& leadingTooltip,
                                const QString& leadingKey, const QString& title, std::function<void()> onLeading);

} // namespace tolvik
