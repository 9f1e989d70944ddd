#include "services/dictation/dictation_service.h"

#include "models/voice/audio_transcript.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

DictationRun dictationTestRun(QString id, RunSource source, QString text)
{
    DictationRun run;
    run.id = std::move(id);
    run.source = source;
    run.text = std::move(text);
    return run;
}

TEST(DictationServiceWire, TheCorrectionBodyCarriesWhatEachRunHas)
{
    DictationRun typed = dictationTestRun(QStringLiteral("r1"), RunSource::typed, QStringLiteral("Hi "));
    DictationRun spoken = dictationTestRun(QStringLiteral("r2"), RunSource::dictated, QStringLiteral("their"));
    spoken.confidence = 0.75;
    spoken.alternatives = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                      QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")};
    DictationRun context = dictationTestRun(QStringLiteral("r3"), RunSource::context, QStringLiteral("!"));
    const Json body = DictationService::correctionBody({typed, spoken, context}, QStringLiteral("team-1"), std::nullopt);
    ASSERT_EQ(body["runs"].size(), 3u);
    EXPECT_EQ(body["runs"][0], (Json{{"id", "r1"}, {"source", "typed"}, {"text", "Hi "}}));
    EXPECT_EQ(body["runs"][1]["source"], "dictated");
    EXPECT_EQ(body["runs"][1]["confidence"], 0.75);
    EXPECT_EQ(body["runs"][1]["alternatives"], (Json{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(body["runs"][2]["source"], "context");
    EXPECT_FALSE(body["runs"][2].contains("alternatives"));
    EXPECT_EQ(body["workspace_id"], "team-1");
    EXPECT_TRUE(body["room_id"].is_null());
}

TEST(DictationServiceWire, OnlyWellFormedReplacementsAreRead)
{
    const Json answer = Json::parse(R"({"replacements": [
        {"run_id": "r1", "text": "one"}, {"run_id": 7, "text": "numeric"}, {"run_id": "r2"},
        "junk", {"run_id": "r3", "text": "three"}]})");
    EXPECT_EQ(DictationService::replacementsFrom(answer),
              (QList<RunReplacement>{{QStringLiteral("r1"), QStringLiteral("one")}, {QStringLiteral("r3"), QStringLiteral("three")}}));
    EXPECT_TRUE(DictationService::replacementsFrom(Json::parse(R"({"replacements": null})")).isEmpty());
    EXPECT_TRUE(DictationService::replacementsFrom(Json::object()).isEmpty());
    EXPECT_THROW(DictationService::replacementsFrom(Json::array()), JsonFormatError);
    EXPECT_THROW(DictationService::replacementsFrom(Json("replacements")), JsonFormatError);
}

TEST(DictationServiceWire, TranscriptsLoseSpeakerPrefixesAndTextIsAppendedWithOneSpace)
{
    const QList<std::pair<QString, std::optional<QString>>> transcripts = {
        {QStringLiteral("[00:01] Speaker A: hello\n[00:04] Speaker B: world"), QStringLiteral("hello world")},
        {QStringLiteral("[00:01] Speaker A:\n[00:04.5] Speaker B:  "), std::nullopt},
        {QStringLiteral("  plain words \n\n more "), QStringLiteral("plain words more")},
        {QStringLiteral("at [00:01] Speaker A: kept"), QStringLiteral("at [00:01] Speaker A: kept")},
    };
    for (const auto& [raw, clean] : transcripts)
        EXPECT_EQ(DictationService::cleanTranscript(raw), clean) << raw.toStdString();
    EXPECT_EQ(DictationService::append(QStringLiteral("abc"), QStringLiteral("x")), QStringLiteral(" x"));
    EXPECT_EQ(DictationService::append(QStringLiteral("abc "), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(DictationService::append(QString(), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(DictationService::append(QStringLiteral("abc\n"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST(DictationServiceWire, AVoiceMessagesTranscriptionStatusReadsFromItsAiContext)
{
    const auto status = [](const Json& context) {
        const std::optional<AudioTranscript> transcript = AudioTranscript::fromAiContext(context);
        return transcript ? std::optional<TranscriptionStatus>(transcript->status) : std::nullopt;
    };
    EXPECT_EQ(status(Json{{"input_audio", {{"transcription_status", "processing"}}}}), TranscriptionStatus::queued);
    EXPECT_EQ(status(Json{{"input_audio", {{"transcription_status", "complete"}}}}), TranscriptionStatus::complete);
    EXPECT_EQ(status(Json{{"input_audio", Json::object()}}), TranscriptionStatus::queued);
    EXPECT_EQ(status(Json{{"input_audio", "text"}}), std::nullopt);
    EXPECT_EQ(AudioTranscript::fromAiContext(std::nullopt), std::nullopt);
}

} // namespace
} // namespace tolvik
