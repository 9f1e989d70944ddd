#pragma once

namespace tolvik {

// Where a live dictation session is: none, taking speech, or correcting what it heard.
enum class DictationState { idle, listening, correcting };

} // namespace tolvik
