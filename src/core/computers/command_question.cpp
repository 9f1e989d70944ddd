#include "core/computers/command_question.h"

namespace tolvik {

QString commandQuestion(const std::optional<QString>& commandLine, std::optional<int> exitCode, const QString& output)
{
    const QString subject = commandLine ? QStringLiteral("`") + *commandLine + QStringLiteral("`") : QStringLiteral("This command");
    QString state;
    if (!exitCode)
        state = QStringLiteral("is still running");
    else if (*exitCode == 0)
        state = QStringLiteral("finished");
    else
        state = QStringLiteral("failed with exit code ") + QString::number(*exitCode);
    const bool cut = output.size() > kCommandQuestionOutput;
    const QString kept = cut ? output.right(kCommandQuestionOutput) : output;
    QString block;
    if (!kept.isEmpty()) {
        block = QStringLiteral("\n\n```\n");
        if (cut)
            block += QStringLiteral("\u2026\n");
        block += kept + QStringLiteral("\n```");
    }
    return subject + QLatin1Char(' ') + state + QStringLiteral(" in my terminal.") + block + QStringLiteral("\n\n");
}

} // namespace tolvik
