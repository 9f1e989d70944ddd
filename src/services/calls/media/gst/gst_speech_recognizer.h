#pragma once

#include "models/voice/speech_recognizer.h"

#include <functional>
#include <memory>

class QLocale;

namespace tolvik {

class Scheduler;

// Live dictation's recogniser over GStreamer: the default PulseAudio source at 16 kHz mono into
// pocketsphinx. Its "hypothesis" messages are partial results and a "final" one ends the run
// ("done"); a failing source is "error_audio_error". It works only where the pocketsphinx element
// and its English model are installed and the system language is English; elsewhere initialize
// answers false. The bus is read on the scheduler's timers, so everything stays on one thread.
std::shared_ptr<SpeechRecognizer> makeGstSpeechRecognizer(Scheduler& scheduler);

// Whether the recogniser's English model suits the language: English, and the C or POSIX locale
// (LANG unset or "C"), whose messages are English.
bool speechLocaleIsEnglish(const QLocale& locale);

// One recogniser for the process, made on the first call.
std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> gstSpeechRecognizerMaker();

} // namespace tolvik
