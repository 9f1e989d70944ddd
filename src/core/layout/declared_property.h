#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariant>

namespace tolvik {

// A dynamic property set with setProperty, read without QObject::property's
// search of the class's declared properties (string compares up the whole
// class chain on every miss). Lookups that walk every ancestor of a widget pay
// that once per level, and nearly every level lacks the flag.
inline QVariant declaredProperty(const QObject* object, const char* name)
{
    if (!object)
        return {};
    const QList<QByteArray> names = object->dynamicPropertyNames();
    for (const QByteArray& declared : names) {
        if (declared == name)
            return object->property(name);
    }
    return {};
}

} // namespace tolvik
