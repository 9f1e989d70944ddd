#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Which open documents keep a live (expensive) embedded editor: the most
// recently shown ones among those still open, at most `capacity`.
class LiveEditorLru
{
public:
    static constexpr int kDefaultCapacity = 3;

    explicit LiveEditorLru(int capacity = kDefaultCapacity) : _capacity(capacity) {}

    // Forgets every id that is no longer open, moves `touched` to the front when
    // it is open (an id not open is ignored), and answers the first `capacity` ids.
    QSet<QString> touch(const QStringList& openIds, const std::optional<QString>& touched);

    int capacity() const { return _capacity; }
    // Most recently touched first.
    const QStringList& order() const { return _order; }

private:
    int _capacity;
    QStringList _order;
};

} // namespace tolvik
