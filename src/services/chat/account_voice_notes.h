#pragma once

#include "models/chat/media/voice_note_audio.h"

#include <memory>

namespace tolvik {

class ChatAudioMp3Service;
class SignedMediaUrlService;
class StableKeyCacheManager;

// The account's voice notes read through its signer, audio cache and MP3 versions; a piece
// left out throws where a note needs it.
[[nodiscard]] std::shared_ptr<VoiceNoteAudio> accountVoiceNotes(SignedMediaUrlService* signer,
                                                                StableKeyCacheManager* audioCache,
                                                                ChatAudioMp3Service* mp3);

} // namespace tolvik
