#pragma once

// What changed in a keyed holder: which ids, and which fields of each.
//
// A keyed holder (KeyedStateNotifier, keyed_notifier.h) keeps a value made of
// many items with an id each (rooms, per-room message lists). It collects the
// ids it changed and the fields (a holder-defined bit mask) of each while a
// delivery is held back, and hands the collected set to its listeners with the
// one `changed()` of that delivery. An id set to an equal value is not named;
// when the whole value ends up equal nothing is delivered at all.
//
// A change that could not say which ids it touched (a plain replacement)
// reads as `everything()`: every id and every field may have changed.

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace tolvik {

using ChangeFields = quint32;
inline constexpr ChangeFields kAllFields = ~ChangeFields{0};

class KeyChanges
{
public:
    KeyChanges() = default;

    static KeyChanges all()
    {
        KeyChanges c;
        c._everything = true;
        return c;
    }

    bool isEmpty() const { return !_everything && _fields.isEmpty(); }
    // Every id may have changed (ids were not told one by one).
    bool everything() const { return _everything; }

    // The fields of `id` that changed (all of them when everything changed).
    ChangeFields fieldsOf(const QString& id) const { return _everything ? kAllFields : _fields.value(id, 0); }
    // Whether `id` changed in any of the fields in `mask`.
    bool touches(const QString& id, ChangeFields mask = kAllFields) const { return (fieldsOf(id) & mask) != 0; }
    // Whether any id changed in any of the fields in `mask`.
    bool touchesAny(ChangeFields mask) const
    {
        if (_everything)
            return true;
        for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
            if ((it.value() & mask) != 0)
                return true;
        }
        return false;
    }
    // The named ids that changed in any of the fields in `mask` (none are named when everything changed).
    QSet<QString> ids(ChangeFields mask = kAllFields) const
    {
        QSet<QString> out;
        for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
            if ((it.value() & mask) != 0)
                out.insert(it.key());
        }
        return out;
    }
    // Id to changed fields, for the named ids.
    const QHash<QString, ChangeFields>& byId() const { return _fields; }

    // Only the ids and fields within `mask`.
    KeyChanges restrictedTo(ChangeFields mask) const
    {
        if (_everything || mask == kAllFields)
            return *this;
        KeyChanges out;
        for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
            if (const ChangeFields kept = it.value() & mask)
                out._fields.insert(it.key(), kept);
        }
        return out;
    }

    void note(const QString& id, ChangeFields fields)
    {
        if (_everything || fields == 0)
            return;
        _fields[id] |= fields;
    }
    void noteEverything()
    {
        _everything = true;
        _fields.clear();
    }
    void merge(const KeyChanges& other)
    {
        if (other._everything) {
            noteEverything();
            return;
        }
        for (auto it = other._fields.cbegin(); it != other._fields.cend(); ++it)
            note(it.key(), it.value());
    }
    void clear()
    {
        _everything = false;
        _fields.clear();
    }

    bool operator==(const KeyChanges&) const = default;

private:
    QHash<QString, ChangeFields> _fields;
    bool _everything = false;
};

} // namespace tolvik
