#pragma once

#include "models/chat/threads/thread_reply_summary.h"
#include "models/release/release_card.h"

#include <QWidget>

#include <optional>

namespace tolvik {

class StateContainer;
struct ChatMessage;
struct ChatRoom;

// The reply line of a release card whose message has a thread: the thread's
// last sender and preview, else the card's own, with the thread's counts.
ThreadReplySummary releaseThreadSummary(const ReleaseCardData& card, const ChatRoom& thread);

// Whether release and review cards are drawn for the signed-in account.
bool releaseCardsOn(StateContainer& state);

// The card rows of a transcript, aligned to the start; nullptr when the
// message is deleted, release cards are off or the message is no such card.
// `context` is the widget that opens tasks and threads.
QWidget* releaseCardRowOf(StateContainer& state, const ChatMessage& message, QWidget* context);
QWidget* releaseReviewCardRowOf(StateContainer& state, const ChatMessage& message, QWidget* context);

// Lends the card rows to the chat transcript (roomSideViewsProvider), which sits below this feature.
void installReleaseCardRows(StateContainer& state);

} // namespace tolvik
