#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace tolvik {

class StateContainer;

// A lens body the chat sidebar shows under its band in place of the rooms' list.
class ChatSidebarLensBody : public QWidget
{
public:
    using QWidget::QWidget;

    // The body's own list, whose scrolling the band follows.
    virtual QAbstractScrollArea* scrollList() const = 0;
    // Space kept above the first row (under the band).
    virtual void setTopInset(int inset) = 0;
};

// What the chat sidebar shows that the calls (ranked above the chat screens) install:
// installCallsLens. None installed: the Calls lens has no body.
struct ChatSidebarViews
{
    // The Calls lens over the window's state; `openRoom` opens a room the lens names.
    std::function<ChatSidebarLensBody*(StateContainer& state, std::function<void(const QString& roomId)> openRoom,
                                       QWidget* parent)>
        callsLens;
};

extern const Provider<ValueNotifier<std::shared_ptr<const ChatSidebarViews>>> chatSidebarViewsProvider;

} // namespace tolvik
