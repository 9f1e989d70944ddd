#include "galleries/chat/thread_rows_gallery.h"

#include "core/chat/thread_reference.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_page.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/chat/threads/thread_room_row.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace thread_rows_gallery_detail {

ThreadRowInputs threadGalleryRow(ThreadRowKind kind, const QString& title)
{
    ThreadRowInputs row;
    row.kind = kind;
    row.title = title;
    row.opens = true;
    return row;
}

ThreadRowStatus threadGalleryReply(const QString& sender, const QString& text)
{
    return ThreadRowReplyStatus{ThreadReplySummary{sender, text, 0, 0, QStringLiteral("u-") + sender.toLower()}};
}

} // namespace thread_rows_gallery_detail

std::unique_ptr<QWidget> createThreadRowsGallery()
{
    namespace d = thread_rows_gallery_detail;
    auto page = makeGalleryPage(QStringLiteral("threadRowsGallery"), QSize(860, 1040));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(16, 16, 24, 16);
    column->setSpacing(6);

    ThreadRowInputs task = d::threadGalleryRow(ThreadRowKind::task, QStringLiteral("Ship the calendar sync"));
    task.ring = ThreadRowProgress{2, 5};
    task.chip = ThreadRowChip{QStringLiteral("In progress"), QStringLiteral("running")};
    task.meta = {QStringLiteral("2/5 subtasks"), QStringLiteral("Due Dec 19")};
    task.linkAction = [] {};
    task.linkLabel = QStringLiteral("Open task");
    column->addWidget(new ThreadRow(task));

    ThreadRowInputs replies = d::threadGalleryRow(ThreadRowKind::people, QStringLiteral("Which venue for the offsite?"));
    replies.replyCount = 12;
    replies.unreadCount = 3;
    replies.mentionCount = 100;
    replies.status = d::threadGalleryReply(QStringLiteral("Ann"), QStringLiteral("The lake house is free that week."));
    column->addWidget(new ThreadRow(replies));

    ThreadRowInputs agent = d::threadGalleryRow(ThreadRowKind::agent, QStringLiteral("Draft the quarterly summary"));
    agent.ring = ThreadRowState{QStringLiteral("working")};
    agent.chip = ThreadRowChip{QStringLiteral("Running"), QStringLiteral("running")};
    agent.replyCount = 2;
    agent.status = ThreadRowAgentStatus{AgentActivity{{{false, QStringLiteral("Wendo")}}, AgentPhase::working}};
    column->addWidget(new ThreadRow(agent));

    ThreadRowInputs open = d::threadGalleryRow(ThreadRowKind::people, QStringLiteral("Launch checklist"));
    open.open = true;
    open.isPrivate = true;
    open.replyCount = 1;
    open.unreadCount = 1;
    open.meta = {QStringLiteral("Started by Bo")};
    open.status = d::threadGalleryReply(QStringLiteral("Bo"), QStringLiteral("Added the press kit."));
    column->addWidget(new ThreadRow(open));

    ThreadRowInputs failed = d::threadGalleryRow(ThreadRowKind::agent, QStringLiteral("Migrate the old invoices"));
    failed.chip = ThreadRowChip{QStringLiteral("Failed"), QStringLiteral("failure")};
    failed.replyCount = 4;
    failed.status = d::threadGalleryReply(QStringLiteral("Wendo"),
                                          QStringLiteral("The import stopped at row 418: the currency column is empty."));
    column->addWidget(new ThreadRow(failed));

    ThreadRowInputs comment = d::threadGalleryRow(ThreadRowKind::docComment, QStringLiteral("retry up to three times"));
    comment.quoted = true;
    comment.home = QStringLiteral("#product");
    comment.ring = ThreadRowState{QStringLiteral("done")};
    comment.chip = ThreadRowChip{QStringLiteral("Resolved"), QStringLiteral("success")};
    comment.replyCount = 3;
    comment.linkAction = [] {};
    comment.linkLabel = QStringLiteral("Show in doc");
    comment.status = ThreadRowTypingStatus{QStringLiteral("Cy is typing…")};
    column->addWidget(new ThreadRow(comment));

    ThreadRowInputs call = d::threadGalleryRow(ThreadRowKind::callLive, QStringLiteral("Design review call"));
    call.ring = ThreadRowState{QStringLiteral("live")};
    call.meta = {QStringLiteral("3 people"), QStringLiteral("12 min")};
    auto* join = new AppButton(QStringLiteral("Join"));
    join->setSize(AppButtonSize::xs);
    column->addWidget(new ThreadRow(call, join));

    ThreadRowInputs pr = d::threadGalleryRow(ThreadRowKind::pr, QStringLiteral("Retry sync on token expiry"));
    pr.opens = false;
    pr.chip = ThreadRowChip{QStringLiteral("Merged"), QStringLiteral("success")};
    pr.meta = {QStringLiteral("tolvik/desktop#482"), QStringLiteral("CI passed · Approved")};
    pr.linkAction = [] {};
    pr.linkLabel = QStringLiteral("Open PR");
    column->addWidget(new ThreadRow(pr));

    // Rows derived from a thread room: one the viewer joined after its discussion, and a thread card.
    ThreadRoomRowFacts joinedLater;
    joinedLater.thread.id = QStringLiteral("gallery-thread");
    joinedLater.thread.parentRoomId = QStringLiteral("gallery-room");
    joinedLater.thread.replyCount = 9;
    joinedLater.thread.unreadCount = 2;
    joinedLater.head.senderName = QStringLiteral("Ann");
    joinedLater.locked = true;
    ThreadRoomRowSpec lockedSpec;
    lockedSpec.opens = true;
    column->addWidget(new ThreadRow(threadRoomRowInputs(lockedSpec, joinedLater)));

    ThreadReference card;
    card.threadRoomId = QStringLiteral("gallery-card");
    card.title = QStringLiteral("Vendor shortlist");
    card.preview = QStringLiteral("Three left after the call on Monday.");
    card.messageCount = 6;
    column->addWidget(new ThreadRow(threadReferenceRowInputs(joinedLater.head, card, true, false)));

    auto* toggles = new QHBoxLayout;
    toggles->addWidget(new ThreadToggle(true, [] {}, 4, false));
    toggles->addWidget(new ThreadToggle(false, [] {}, 2, true));
    toggles->addWidget(new ThreadUnreadPip(7, false, false, true));
    toggles->addWidget(new ThreadChipLabel({QStringLiteral("Changes requested"), QStringLiteral("warning")}));
    toggles->addStretch(1);
    column->addLayout(toggles);
    column->addStretch(1);
    return page;
}

} // namespace tolvik
