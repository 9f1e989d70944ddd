#pragma once

#include "models/calendar/scheduling_records.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

// What the list asks of the meetings backend; a refusal is thrown as CommandRefusal.
struct GuestLinksCalls
{
    std::function<QCoro::Task<QList<GuestLinkState>>(QString proposalId)> load;
    std::function<QCoro::Task<GuestLinkChange>(QString proposalId, QString email)> resend;
    std::function<QCoro::Task<GuestLinkChange>(QString proposalId, QString email)> revoke;
    // A refusal's code ("link_claimed") and message, or none for any other failure.
    std::function<std::optional<std::pair<QString, QString>>(const std::exception&)> refusalOf;
    // Asks before a revoke; none: confirmAdaptive.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirm;
};

struct GuestLinkNote
{
    bool alert = false;
    QString text;
    bool operator==(const GuestLinkNote&) const = default;
};

// The status chip's words: "Not sent", "Sent", "Opened", "Revoked", "Expired".
QString guestLinkStatusLabel(GuestLinkStatus status);
// The actions a link's menu offers ("resend", "revoke"), by status.
QStringList guestLinkActions(GuestLinkStatus status);

// The guest booking links of one proposal: a row per guest e-mail with its status, and a menu to
// resend or revoke (after a confirmation). It loads them itself and again after every change and
// whenever the proposal or the caller's refresh key changes; only the latest load's answer counts.
class GuestLinksList : public QWidget
{
    Q_OBJECT

public:
    explicit GuestLinksList(GuestLinksCalls calls, QWidget* parent = nullptr);
    ~GuestLinksList() override;

    void setInputs(const QString& proposalId, const QString& refreshKey);

    const std::optional<QList<GuestLinkState>>& links() const { return _links; }
    bool loadFailed() const { return _loadFailed; }
    std::optional<QString> pending(const QString& email) const;
    std::optional<GuestLinkNote> note(const QString& email) const;
    // What choosing a menu row does: "resend" at once, "revoke" after the confirmation.
    [[nodiscard]] QCoro::Task<void> choose(QString email, QString action);

private:
    [[nodiscard]] QCoro::Task<void> load();
    [[nodiscard]] QCoro::Task<void> act(QString email, QString action);
    void render();
    QWidget* row(const GuestLinkState& link);

    GuestLinksCalls _calls;
    QString _proposalId;
    QString _refreshKey;
    bool _started = false;
    std::optional<QList<GuestLinkState>> _links;
    bool _loadFailed = false;
    int _generation = 0;
    QHash<QString, QString> _pending;
    QHash<QString, GuestLinkNote> _notes;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

} // namespace tolvik
