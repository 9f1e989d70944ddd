#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// Polls with fixture data: bubbles (plain, in an own bubble's ink, multiple
// choice, unavailable, not loaded yet), the votes page and the emoji grid.
std::unique_ptr<QWidget> createChatPollsGallery();
// The create-poll page with a question and options filled in.
std::unique_ptr<QWidget> createChatCreatePollGallery();
// Question pages of every kind and the media analysis lines and result card.
std::unique_ptr<QWidget> createChatQuestionFieldsGallery();

} // namespace tolvik
