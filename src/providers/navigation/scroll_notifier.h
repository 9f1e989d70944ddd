#pragma once

#include "providers/state/provider.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// Where lists were left, per key (a room id): offsets in points. Lives as
// long as the window's state; nothing goes to disk.
struct ScrollState
{
    QMap<QString, double> positions;

    ScrollState copyWith(QMap<QString, double> nextPositions) const { return ScrollState{std::move(nextPositions)}; }
    bool operator==(const ScrollState&) const = default;
};

class ScrollNotifier final : public StateNotifier<ScrollState>
{
public:
    ScrollNotifier() : StateNotifier(ScrollState{}) {}

    // Listeners hear only of an offset that differs from the stored one.
    void savePosition(const QString& key, double offset);
    // Absent for a key never saved.
    std::optional<double> position(const QString& key) const;
};

inline const Provider<ScrollNotifier> scrollNotifierProvider{
    "scrollNotifierProvider", [](StateContainer&) { return std::make_unique<ScrollNotifier>(); }};

} // namespace tolvik
