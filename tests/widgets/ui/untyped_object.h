#pragma once

#include <QObject>

namespace tolvik::test {

// A QObject from a file built without type information, as QtWebEngine's own objects are: a member
// call on it from a file with the sanitizers' type checks stops the program, so the parent (Qt's own
// code) deletes it.
QObject* makeUntypedObject(QObject& parent);

} // namespace tolvik::test
