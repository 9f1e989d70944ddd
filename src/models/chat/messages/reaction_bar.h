#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class Preferences;

// The viewer's own row of favourite reactions, kept on this device only.
namespace reaction_bar {

inline constexpr int kMaxEmojis = 24;
inline const QString kPreferenceKey = QStringLiteral("message_reaction_bar_emojis");

// 👍 ❤️ 😂 😮 🙏 👏; the heart carries U+FE0F.
const QStringList& defaultEmojis();
// The quick sets of the full picker and of the inline bar, in order.
const QStringList& pickerEmojis();
const QStringList& inlineEmojis();

// The bar a stored value stands for: a JSON array of 1 to 24 strings, else the defaults.
QStringList fromStored(const std::optional<QString>& stored);
// `bar` with `emoji` appended, kept to the first 24; none when that changes nothing.
std::optional<QStringList> withAdded(const QStringList& bar, const QString& emoji);

QStringList load(const Preferences& preferences);
void store(Preferences& preferences, const QStringList& bar);
// Appends to the stored bar without one on screen; false when nothing changed.
bool addToPersisted(Preferences& preferences, const QString& emoji);

} // namespace reaction_bar

} // namespace tolvik
