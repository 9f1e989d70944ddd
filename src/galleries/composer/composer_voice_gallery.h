#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The composer while a voice note records ("chat.composer.voice_bar") and its
// dictation keys ("chat.composer.dictation"), with fixture recorders.
std::unique_ptr<QWidget> createComposerVoiceBarGallery();
std::unique_ptr<QWidget> createComposerDictationGallery();

} // namespace tolvik
