#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The four quiet stages of a call: pre-join (after an attempt), ringing out (slow), waiting alone,
// and an unanswered call offering a voice message.
std::unique_ptr<QWidget> createCallPlaceholderGallery();

} // namespace tolvik
