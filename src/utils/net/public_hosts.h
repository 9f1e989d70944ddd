#pragma once

#include <QString>

class QHostAddress;

namespace tolvik::net_hosts {

// A host as written, lower-cased, without brackets around an IPv6 address or trailing dots.
QString bareHost(const QString& host);

// Loopback, private, shared, link-local or unspecified: hosts an outside fetch never reaches (names
// under "localhost" included). Only literal addresses are judged; a name is judged by what it
// resolves to.
bool isNonPublicHost(const QString& host);
// The same for one address; an IPv4-mapped IPv6 address as its IPv4 form.
bool isNonPublicAddress(const QHostAddress& address);

} // namespace tolvik::net_hosts
