#include "support/fakes/fake_screen_cast_portal.h"

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalSize& size)
{
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalSize& size)
{
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}

namespace tolvik {

void registerFakeScreenCastTypes()
{
    qDBusRegisterMetaType<FakePortalStream>();
    qDBusRegisterMetaType<FakePortalSize>();
    qDBusRegisterMetaType<QList<FakePortalStream>>();
}

} // namespace tolvik
