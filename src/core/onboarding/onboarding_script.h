#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Who says a line; the user's own lines are `system` lines with the user mark.
enum class Speaker { zimo, wendo, system };
// "Speaker.zimo".
QString speakerName(Speaker speaker);

// What the text-art panel shows, in script order.
enum class OnboardingPhase {
    empty,
    stars,
    zimo_forming,
    zimo_present,
    egg_appearing,
    egg_pulsing,
    egg_cracking,
    hatching,
    baby_wendo,
    named_wendo,
    wendo_idle,
};
// "OnboardingPhase.egg_pulsing".
QString onboardingPhaseName(OnboardingPhase phase);

// One scripted line. An empty text is a pause that shows nothing.
struct ScriptMessage
{
    Speaker speaker = Speaker::system;
    QString text;
    qint64 delayMs = 0; // typing before the line shows, or the pause
    std::optional<OnboardingPhase> phase;
    bool waitsForInput = false;
    std::optional<QString> inputHint; // "Type..." when waiting without one
    std::optional<QStringList> options;

    bool operator==(const ScriptMessage&) const = default;
};

// One line shown in the chat.
struct OnboardingChatMessage
{
    Speaker speaker = Speaker::system;
    QString text;
    bool isUser = false;

    bool operator==(const OnboardingChatMessage&) const = default;
};

// The first-run chat, line by line.
class OnboardingScripts
{
public:
    static constexpr const char* kPasskeyPrompt = "PASSKEY_PROMPT";
    static constexpr const char* kUsernameHint = "Type your username...";
    static constexpr const char* kCompanionHint = "Name your companion...";
    static constexpr const char* kDefaultHint = "Type...";

    static QList<ScriptMessage> intro();
    static QList<ScriptMessage> returningUser(const QString& username);
    static QList<ScriptMessage> afterUsername(const QString& username);
    static QList<ScriptMessage> egg();
    static QList<ScriptMessage> hatch();
    static QList<ScriptMessage> afterNaming(const QString& name);
    static QList<ScriptMessage> wendoIntro(const QString& name);

    // A marker line the chat never draws: a system line beginning "PASSKEY_".
    static bool isMarker(const OnboardingChatMessage& line);
};

} // namespace tolvik
