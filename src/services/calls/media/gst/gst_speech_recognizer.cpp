#include "services/calls/media/gst/gst_speech_recognizer.h"

#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <gst/gst.h>

#include <QLocale>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr qint64 kGstSpeechBusPollMs = 40;

// Where the pocketsphinx-en-us package puts the acoustic model the element loads by default.
const char* const kGstSpeechModelDir = "/usr/share/pocketsphinx/model/en-us/en-us";

void gstSpeechLog(const QString& text)
{
    logInfo("chat.dictation", text);
}

bool gstSpeechElementExists(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

} // namespace

bool speechLocaleIsEnglish(const QLocale& locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

namespace {

class GstSpeechRecognizer final : public SpeechRecognizer
{
public:
    explicit GstSpeechRecognizer(Scheduler& scheduler) : _scheduler(&scheduler) {}
    ~GstSpeechRecognizer() override { teardown(); }

    QCoro::Task<bool> initialize() override
    {
        if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
            co_return false;
        const bool english = speechLocaleIsEnglish(QLocale::system());
        const bool elements = gstSpeechElementExists("pulsesrc") && gstSpeechElementExists("pocketsphinx")
                              && gstSpeechElementExists("audioconvert") && gstSpeechElementExists("audioresample");
        const bool model = g_file_test(kGstSpeechModelDir, G_FILE_TEST_IS_DIR);
        if (!english || !elements || !model)
            gstSpeechLog(QStringLiteral("no live recogniser: english %1, elements %2, model %3").arg(english).arg(elements).arg(model));
        co_return english && elements && model;
    }

    void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }

    void listen(std::function<void(Result)> onResult) override
    {
        _onResult = std::move(onResult);
        if (!_pipeline) {
            GError* error = nullptr;
            _pipeline = gst_parse_launch("pulsesrc name=source ! audioconvert ! audioresample ! "
                                         "audio/x-raw,format=S16LE,rate=16000,channels=1 ! pocketsphinx name=asr ! fakesink",
                                         &error);
            if (error) {
                const std::string why = error->message ? error->message : "pipeline";
                g_error_free(error);
                teardown();
                throw std::runtime_error(why);
            }
        }
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            teardown();
            throw std::runtime_error("the microphone pipeline does not play");
        }
        _poll.cancel();
        _poll = _scheduler->periodic(kGstSpeechBusPollMs, [this] { drainBus(); });
        tellStatus(QStringLiteral("listening"));
    }

    void stop() override
    {
        // The end of the stream makes pocketsphinx give its final reading, then the bus says so.
        if (_pipeline)
            gst_element_send_event(_pipeline, gst_event_new_eos());
        else
            tellStatus(QStringLiteral("done"));
    }

    void cancel() override { teardown(); }

private:
    void drainBus()
    {
        if (!_pipeline)
            return;
        GstBus* bus = gst_element_get_bus(_pipeline);
        while (GstMessage* message = bus ? gst_bus_pop(bus) : nullptr) {
            handle(message);
            gst_message_unref(message);
            if (!_pipeline)
                break;
        }
        if (bus)
            gst_object_unref(bus);
    }

    void handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* fields = gst_message_get_structure(message);
            if (!fields || !gst_structure_has_name(fields, "pocketsphinx"))
                return;
            const gchar* hypothesis = gst_structure_get_string(fields, "hypothesis");
            gboolean final = FALSE;
            gst_structure_get_boolean(fields, "final", &final);
            Result result;
            result.readings = {QString::fromUtf8(hypothesis ? hypothesis : "")};
            result.isFinal = final;
            if (const auto deliver = _onResult)
                deliver(result);
            if (final)
                tellStatus(QStringLiteral("done"));
            return;
        }
        case GST_MESSAGE_EOS:
            teardown();
            tellStatus(QStringLiteral("done"));
            return;
        case GST_MESSAGE_ERROR: {
            const gchar* from = GST_MESSAGE_SRC(message) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : nullptr;
            const bool fromSource = g_strcmp0(from, "source") == 0;
            teardown();
            tellError(fromSource ? QStringLiteral("error_audio_error") : QStringLiteral("error_client"));
            return;
        }
        default:
            return;
        }
    }

    void tellStatus(const QString& status)
    {
        if (const auto tell = _handlers.status)
            tell(status);
    }

    void tellError(const QString& code)
    {
        if (const auto tell = _handlers.error)
            tell(code);
    }

    void teardown()
    {
        _poll.cancel();
        if (!_pipeline)
            return;
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }

    Scheduler* _scheduler;
    Handlers _handlers;
    std::function<void(Result)> _onResult;
    GstElement* _pipeline = nullptr;
    TimerHandle _poll;
};

} // namespace

std::shared_ptr<SpeechRecognizer> makeGstSpeechRecognizer(Scheduler& scheduler)
{
    return std::make_shared<GstSpeechRecognizer>(scheduler);
}

std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> gstSpeechRecognizerMaker()
{
    auto made = std::make_shared<std::shared_ptr<SpeechRecognizer>>();
    return [made](Scheduler& scheduler) {
        if (!*made)
            *made = makeGstSpeechRecognizer(scheduler);
        return *made;
    };
}

} // namespace tolvik
