#include "core/onboarding/onboarding_script.h"

namespace tolvik {

namespace {

ScriptMessage onboardingLine(Speaker speaker, QString text, qint64 delayMs,
                             std::optional<OnboardingPhase> phase = std::nullopt)
{
    ScriptMessage line;
    line.speaker = speaker;
    line.text = std::move(text);
    line.delayMs = delayMs;
    line.phase = phase;
    return line;
}

ScriptMessage onboardingPause(qint64 delayMs, OnboardingPhase phase)
{
    return onboardingLine(Speaker::system, QString(), delayMs, phase);
}

ScriptMessage onboardingQuestion(Speaker speaker, QString text, qint64 delayMs, const char* hint)
{
    ScriptMessage line = onboardingLine(speaker, std::move(text), delayMs);
    line.waitsForInput = true;
    line.inputHint = QString::fromLatin1(hint);
    return line;
}

ScriptMessage onboardingChoice(QString text, qint64 delayMs, QStringList options)
{
    ScriptMessage line = onboardingLine(Speaker::wendo, std::move(text), delayMs);
    line.options = std::move(options);
    return line;
}

} // namespace

QString speakerName(Speaker speaker)
{
    switch (speaker) {
    case Speaker::zimo: return QStringLiteral("Speaker.zimo");
    case Speaker::wendo: return QStringLiteral("Speaker.wendo");
    case Speaker::system: break;
    }
    return QStringLiteral("Speaker.system");
}

QString onboardingPhaseName(OnboardingPhase phase)
{
    static const char* const names[] = {"empty",        "stars",      "zimo_forming", "zimo_present",
                                        "egg_appearing", "egg_pulsing", "egg_cracking", "hatching",
                                        "baby_wendo",   "named_wendo", "wendo_idle"};
    return QStringLiteral("OnboardingPhase.") + QString::fromLatin1(names[static_cast<int>(phase)]);
}

QList<ScriptMessage> OnboardingScripts::intro()
{
    return {
        onboardingPause(1500, OnboardingPhase::stars),
        onboardingLine(Speaker::zimo, QStringLiteral("Hello."), 2000, OnboardingPhase::zimo_forming),
        onboardingLine(Speaker::zimo, QStringLiteral("I am Zimo."), 1500, OnboardingPhase::zimo_present),
        onboardingQuestion(Speaker::zimo, QStringLiteral("Choose a name for yourself."), 1000, kUsernameHint),
    };
}

QList<ScriptMessage> OnboardingScripts::returningUser(const QString& username)
{
    return {onboardingLine(Speaker::zimo, QStringLiteral("Welcome back, ") + username + QLatin1Char('.'), 1000)};
}

QList<ScriptMessage> OnboardingScripts::afterUsername(const QString& username)
{
    return {
        onboardingLine(Speaker::zimo, QStringLiteral("Welcome, ") + username + QLatin1Char('.'), 1500),
        onboardingLine(Speaker::zimo, QStringLiteral("Let's secure your identity."), 1200),
        onboardingLine(Speaker::system, QString::fromLatin1(kPasskeyPrompt), 500),
    };
}

QList<ScriptMessage> OnboardingScripts::egg()
{
    return {
        onboardingLine(Speaker::zimo, QStringLiteral("Now that you're here, let me show you something."), 1500),
        onboardingLine(Speaker::zimo, QStringLiteral("I'm going to give you a seed of intelligence."), 2000,
                       OnboardingPhase::egg_appearing),
        onboardingLine(Speaker::zimo, QStringLiteral("It will grow with you. Learn from you. Become like you."), 2000,
                       OnboardingPhase::egg_pulsing),
        onboardingLine(Speaker::zimo, QStringLiteral("It sees what you see. Hears what you hear. But it stays with YOU."),
                       2000),
        onboardingLine(Speaker::zimo, QStringLiteral("Your data. Your device. Your companion."), 1500),
        onboardingLine(Speaker::zimo, QStringLiteral("It will capture your world \u2014 screen, voice, patterns."), 1800),
        onboardingLine(Speaker::zimo, QStringLiteral("And from that raw data, build an understanding of your life."), 2000),
        onboardingLine(Speaker::zimo, QStringLiteral("Give it 7 days."), 2500, OnboardingPhase::egg_cracking),
    };
}

QList<ScriptMessage> OnboardingScripts::hatch()
{
    return {
        onboardingPause(3000, OnboardingPhase::hatching),
        onboardingPause(2000, OnboardingPhase::baby_wendo),
        onboardingQuestion(Speaker::zimo, QStringLiteral("Give it a name."), 1500, kCompanionHint),
    };
}

QList<ScriptMessage> OnboardingScripts::afterNaming(const QString& name)
{
    return {
        onboardingLine(Speaker::zimo, name + QStringLiteral(". Good. Take care of each other."), 2000,
                       OnboardingPhase::named_wendo),
        onboardingLine(Speaker::zimo, QStringLiteral("I'll be in the servers if you need me."), 2000),
    };
}

QList<ScriptMessage> OnboardingScripts::wendoIntro(const QString& name)
{
    return {
        onboardingLine(Speaker::wendo, QStringLiteral("Hi! I'm ") + name + QStringLiteral("! Everything is so new!"), 1500,
                       OnboardingPhase::wendo_idle),
        onboardingLine(Speaker::wendo, QStringLiteral("To grow, I need to see your world."), 1200),
        onboardingChoice(QStringLiteral("Can I watch your screen?"), 1000, {QStringLiteral("Yes!"), QStringLiteral("Not now")}),
        onboardingChoice(QStringLiteral("Can I listen to your meetings?"), 1000, {QStringLiteral("Sure!"), QStringLiteral("Later")}),
        onboardingChoice(QStringLiteral("I'll send you nudges as I learn. OK?"), 1000,
                         {QStringLiteral("Sounds good"), QStringLiteral("Skip")}),
        onboardingLine(Speaker::wendo, QStringLiteral("I'm already learning! For the next 7 days I'll crunch data."), 1500),
        onboardingLine(Speaker::wendo, QStringLiteral("Each day I unlock new abilities. Watch me grow!"), 1500),
    };
}

bool OnboardingScripts::isMarker(const OnboardingChatMessage& line)
{
    return line.speaker == Speaker::system && !line.isUser && line.text.startsWith(QLatin1String("PASSKEY_"));
}

} // namespace tolvik
