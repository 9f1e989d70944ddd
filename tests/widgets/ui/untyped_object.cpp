#include "untyped_object.h"

namespace tolvik::test {
namespace {

class UntypedObjectBody final : public QObject
{
public:
    using QObject::QObject;
    // Its own vtable, emitted here (without type information), not the base's.
    bool event(QEvent* event) override { return QObject::event(event); }
};

} // namespace

QObject* makeUntypedObject(QObject& parent)
{
    return new UntypedObjectBody(&parent);
}

} // namespace tolvik::test
