#include "app_bootstrap/program_main.h"

#ifdef TOLVIK_HAS_GST_MEDIA
#include "services/calls/media/gst/gst_call_media.h"
#include "services/calls/media/gst/gst_speech_recognizer.h"
#endif

// The product: the app's own windows, no galleries; calls and live dictation over GStreamer where it
// was built.
int main(int argc, char** argv)
{
#ifdef TOLVIK_HAS_GST_MEDIA
    return tolvik::runProgram(argc, argv, {}, tolvik::gstCallMediaMaker(), tolvik::gstSpeechRecognizerMaker());
#else
    return tolvik::runProgram(argc, argv, {});
#endif
}
