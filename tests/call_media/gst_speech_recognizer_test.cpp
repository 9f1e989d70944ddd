#include "services/calls/media/gst/gst_speech_recognizer.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <QLocale>

namespace tolvik::test {
namespace {

// Without the pocketsphinx element the recogniser says it cannot work, so live dictation does not
// start and the owners fall back to recording; listening anyway fails instead of hanging.
TEST(GstSpeechRecognizer, WithoutPocketsphinxItIsNotReady)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find("pocketsphinx");
    if (factory) {
        gst_object_unref(factory);
        GTEST_SKIP() << "pocketsphinx is installed here";
    }
    FakeClock clock;
    const std::shared_ptr<SpeechRecognizer> recognizer = makeGstSpeechRecognizer(clock);
    EXPECT_FALSE(waitForTask(recognizer->initialize()));
    QStringList statuses;
    recognizer->setHandlers({{}, [&statuses](QString status) { statuses.append(status); }});
    EXPECT_ANY_THROW(recognizer->listen([](SpeechRecognizer::Result) {}));
    EXPECT_TRUE(statuses.isEmpty());
    // One for the process.
    const auto maker = gstSpeechRecognizerMaker();
    EXPECT_EQ(maker(clock), maker(clock));
}

// LANG unset or "C" reads as the C locale, whose messages are English: live dictation is offered.
TEST(GstSpeechRecognizer, TheCLocaleCountsAsEnglish)
{
    EXPECT_TRUE(speechLocaleIsEnglish(QLocale::c()));
    EXPECT_TRUE(speechLocaleIsEnglish(QLocale(QStringLiteral("C"))));
    EXPECT_TRUE(speechLocaleIsEnglish(QLocale(QStringLiteral("POSIX"))));
    EXPECT_TRUE(speechLocaleIsEnglish(QLocale(QStringLiteral("en_GB"))));
    EXPECT_FALSE(speechLocaleIsEnglish(QLocale(QStringLiteral("de_DE"))));
    EXPECT_FALSE(speechLocaleIsEnglish(QLocale(QStringLiteral("fr"))));
}

} // namespace
} // namespace tolvik::test
