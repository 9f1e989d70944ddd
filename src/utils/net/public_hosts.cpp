#include "utils/net/public_hosts.h"

#include <QAbstractSocket>
#include <QHostAddress>

#include <algorithm>

namespace tolvik::net_hosts {

QString bareHost(const QString& host)
{
    QString name = host.trimmed().toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

bool isNonPublicHost(const QString& host)
{
    const QString name = bareHost(host);
    if (name.isEmpty() || name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && isNonPublicAddress(address);
}

bool isNonPublicAddress(const QHostAddress& given)
{
    if (given.isNull())
        return true;
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast()
        || address.isBroadcast() || address.isMulticast() || address == QHostAddress::AnyIPv4
        || address == QHostAddress::AnyIPv6)
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        const auto inNet = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
        // 0/8, 10/8, 100.64/10, 172.16/12, 192.168/16
        return inNet(0x00000000u, 8) || inNet(0x0A000000u, 8) || inNet(0x64400000u, 10) || inNet(0xAC100000u, 12)
            || inNet(0xC0A80000u, 16);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // fc00::/7 and fe80::/10 are caught above; ::/96 (IPv4-compatible) and
        // 64:ff9b::/96 (NAT64) carry an IPv4 address that is judged as such.
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        const bool compatible = std::all_of(bytes.c, bytes.c + 12, [](quint8 b) { return b == 0; });
        const quint8 nat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
        if (compatible || std::equal(bytes.c, bytes.c + 12, nat64)) {
            const quint32 embedded = (quint32(bytes.c[12]) << 24) | (quint32(bytes.c[13]) << 16)
                | (quint32(bytes.c[14]) << 8) | quint32(bytes.c[15]);
            return isNonPublicAddress(QHostAddress(embedded));
        }
    }
    return false;
}

} // namespace tolvik::net_hosts
