#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The question that asks Wendo about one command: what ran, how it ended and the last
// kCommandQuestionOutput characters of its output in a fenced block.
inline constexpr int kCommandQuestionOutput = 4000;
QString commandQuestion(const std::optional<QString>& commandLine, std::optional<int> exitCode, const QString& output);

} // namespace tolvik
