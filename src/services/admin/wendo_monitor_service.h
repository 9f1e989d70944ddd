#pragma once

#include "models/admin/wendo_monitor_records.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class DioClient;
struct DioTokens;

// The client of "/api/v1/wendo-monitor": the assistant's runs, figures and
// AI spending caps, for server administrators. It neither retries nor
// translates: a refusal reaches the caller as the signed client's
// DioException, a reply that breaks the reading rules as RecordFormatError.
class WendoMonitorService
{
public:
    static constexpr qint64 kConnectTimeoutMs = 15000;
    static constexpr qint64 kReceiveTimeoutMs = 20000;

    // A signed client with the time-outs above, speaking with `tokens` (the account's).
    explicit WendoMonitorService(DioTokens tokens);
    // `client` none: a signed client of nobody's, whose calls are refused before they leave.
    explicit WendoMonitorService(std::unique_ptr<DioClient> client);
    virtual ~WendoMonitorService();
    WendoMonitorService(const WendoMonitorService&) = delete;
    WendoMonitorService& operator=(const WendoMonitorService&) = delete;

    [[nodiscard]] virtual QCoro::Task<WendoSummary> getSummary(int windowDays);
    [[nodiscard]] virtual QCoro::Task<QList<WendoRun>> getRuns(std::optional<QString> status, int windowDays);
    [[nodiscard]] virtual QCoro::Task<WendoRun> getRunDetail(QString runId);
    [[nodiscard]] virtual QCoro::Task<QList<ByModelRow>> getByModel(int windowDays);
    [[nodiscard]] virtual QCoro::Task<UserUsage> getUserUsage();
    [[nodiscard]] virtual QCoro::Task<UserUsageRow> setUserCapOverride(QString userId, double cap);
    [[nodiscard]] virtual QCoro::Task<GlobalLimit> getGlobalLimit();
    [[nodiscard]] virtual QCoro::Task<GlobalLimit> setGlobalLimit(qint64 cap);

protected:
    // The base of a stand-in (a test's, a gallery's) that answers for itself: it speaks as nobody.
    WendoMonitorService();

private:
    using Query = QList<QPair<QString, QString>>;
    [[nodiscard]] QCoro::Task<Json> send(QByteArray method, QString path, Query query = {},
                                         std::optional<QByteArray> body = std::nullopt);

    std::shared_ptr<DioClient> _client;
};

} // namespace tolvik
