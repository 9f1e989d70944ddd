#pragma once

#include "models/knowledge/knowledge_item.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class PanelRoute;
class StateContainer;
class SystemShare;

// What "More Options" hands on: the title, a line break, then the link (the title again when the
// item has no link at all).
QString knowledgeShareSystemText(const KnowledgeItem& item);
// What is posted into a chat: the title, "by " and the author, the link, one a line, trimmed.
QString knowledgeShareChatText(const KnowledgeItem& item);
// "Shared to " and the room's name, or "chat" for a room without one.
QString knowledgeSharedToText(const std::optional<QString>& roomName);

struct ContentShareDeps
{
    // Counts a share on the backend; never awaited by the actions.
    std::function<void(const QString& contentId, const QString& typeName)> record;
    SystemShare* systemShare = nullptr; // none: the text is copied instead
    // Picks a room and posts the item there (the sheet has closed by then).
    std::function<void(const KnowledgeItem& item)> shareToChat;
};

// Passes a knowledge item on: "Send to Chat", "Copy Link" (only with a non-empty link) and
// "More Options". Each action closes the sheet first; what it says afterwards goes to `host`'s
// snack bars, the screen that opened the sheet.
class ContentShareSheet final : public QWidget
{
    Q_OBJECT

public:
    ContentShareSheet(KnowledgeItem item, ContentShareDeps deps, QWidget* host, QWidget* parent = nullptr);

    // Opens the sheet over the window of `context`.
    static PanelRoute* present(QWidget* context, KnowledgeItem item, ContentShareDeps deps);

    QStringList optionTitles() const;
    QString subtitleLine() const;

    void sendToChat();
    void copyLink();
    void moreOptions();

Q_SIGNALS:
    void closeRequested();

private:
    KnowledgeItem _item;
    ContentShareDeps _deps;
    QPointer<QWidget> _host;
    QStringList _titles;
    QString _subtitle;
};

// "Send to Chat" over the window's state: the room picker with "Share to", then the item posted
// as a forwarded text by the signed-in user. "Failed to share" only while the same account is
// signed in; a closed picker posts and records nothing.
[[nodiscard]] QCoro::Task<void> shareKnowledgeItemToChat(QPointer<QWidget> context, StateContainer& state,
                                                         KnowledgeItem item,
                                                         std::function<void(const QString&, const QString&)> record);

} // namespace tolvik
