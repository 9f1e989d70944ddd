#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// Announces each answer with status 426: the backend finds this build too old.
class ClientRefusals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void upgradeRequired();
};

// Who this client is on the wire. Start-up installs it once, before any
// request: from then on every request of the process carries the User-Agent
// prefix and every 426 answer is announced on refusals().
struct ClientIdentity
{
    QString platform;
    QString version;
    int build = 0;

    // "Brisko-Desktop/<version>+<build> (<platform>)"
    QString userAgentPrefix() const;

    // Installs the identity of this build (version and build number from the
    // build system, kWirePlatform); does nothing when one is installed already.
    // Never throws; answers whether an identity is installed afterwards.
    static bool install();
    // The same with given values: an unknown platform or a build number that
    // is not an integer installs nothing, and a later call may try again.
    static bool install(const QString& platform, const QString& version, const QString& buildNumber);

    static std::optional<ClientIdentity> current();
    static ClientRefusals& refusals();

    // The values compiled into this build.
    static QString buildVersion();
    static QString buildNumber();

    static void resetForTesting();
};

// Whether an update link from the server leads somewhere this client may open.
bool isAllowedUpdateUrl(const QString& url);

} // namespace tolvik
