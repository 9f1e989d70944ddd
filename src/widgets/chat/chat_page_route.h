#pragma once

#include <QString>

class QWidget;

namespace tolvik {

// Lays `page` over what `context` shows: pushed onto the nearest page stack
// (Navigator) around `context`, else opened as a side or bottom sheet over its
// window named `title`. The stack or sheet owns the page.
void pushChatPage(QWidget* context, QWidget* page, const QString& title);

// Takes a page opened by pushChatPage away again.
void closeChatPage(QWidget* page);

} // namespace tolvik
