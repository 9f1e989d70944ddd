#pragma once

#include "models/embeds/embed.h"
#include "models/embeds/embed_answers.h"
#include "models/embeds/embed_changes.h"
#include "models/mail/managed_mail_address.h"
#include "models/teams/workspace_settings_records.h"
#include "providers/mail/mail_address_calls.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AiLimitForm;
class ConnectorsNotifier;
class EmbedsNotifier;
class SettingsFieldNote;
class SettingsOptionRow;
struct McpServer;

// "1 tool", "0 tools".
QString embedToolsText(qint64 count);
// Name and company joined by " · "; none when both are empty.
std::optional<QString> embedSpenderName(const EmbedPersonSpend& person);
// "Display name · address", or the address alone.
QString embedAddressLabel(const std::optional<QString>& displayName, const QString& address);
// One spend line per person, in order, ids "<index>:<name>".
QList<AiSpendLine> embedSpendLines(const EmbedUsage& usage);

// A choice among ids, "None" first; choosing what is selected sends nothing.
struct EmbedChoice
{
    QString id;
    QString label;
};

// The servers an embed may take its records from, the embed's own first when
// it is not among them, and the line under them.
struct EmbedServerOptions
{
    QList<EmbedChoice> options;
    std::optional<QString> note;
    bool noteWarns = false;
};
EmbedServerOptions embedServerOptions(const Embed& embed, const QList<McpServer>& servers);
// The workspace's hosted addresses, the embed's own first when not among them.
QList<EmbedChoice> embedMailOptions(const Embed& embed, const QList<ManagedMailAddress>& addresses);

// The "Answers" block of an embed: records server, "Email from", this month's
// spend, the three limits and who spent. Every choice is saved at once
// through the embeds holder, which shows it and takes it back when refused.
class EmbedAnswers : public QWidget
{
    Q_OBJECT

public:
    EmbedAnswers(EmbedsNotifier& store, ConnectorsNotifier& connectors, MailAddressCalls mail, const Embed& embed,
                 QWidget* parent = nullptr);
    ~EmbedAnswers() override;

    AiLimitForm* monthlyLimit() const { return _monthly; }
    AiLimitForm* personLimit() const { return _person; }
    AiLimitForm* dailyAnswers() const { return _daily; }
    QList<SettingsOptionRow*> serverRows() const { return _serverRows; }
    QList<SettingsOptionRow*> mailRows() const { return _mailRows; }
    QString serverNote() const;
    QWidget* mailFailure() const { return _mailFailure; }
    QWidget* spendRow() const { return _spend; }
    QWidget* spendList() const { return _spendList; }
    SettingsFieldNote* usageWarning() const { return _usageWarning; }
    bool addressesLoaded() const { return _addresses.has_value(); }

private:
    void follow();
    void renderServers();
    void renderMail();
    void renderUsage();
    void save(const EmbedChangeArgs& args);
    [[nodiscard]] QCoro::Task<bool> saveNow(EmbedChangeArgs args);
    [[nodiscard]] QCoro::Task<void> loadAddresses();

    QPointer<EmbedsNotifier> _store;
    QPointer<ConnectorsNotifier> _connectors;
    MailAddressCalls _mail;
    Embed _embed;
    std::optional<QList<ManagedMailAddress>> _addresses;
    bool _mailFailed = false;

    QVBoxLayout* _serverBox = nullptr;
    QVBoxLayout* _mailBox = nullptr;
    QVBoxLayout* _usageBox = nullptr;
    QVBoxLayout* _peopleBox = nullptr;
    QList<SettingsOptionRow*> _serverRows;
    QList<SettingsOptionRow*> _mailRows;
    SettingsFieldNote* _serverNote = nullptr;
    QWidget* _mailFailure = nullptr;
    QWidget* _spend = nullptr;
    QWidget* _spendList = nullptr;
    SettingsFieldNote* _usageWarning = nullptr;
    AiLimitForm* _monthly = nullptr;
    AiLimitForm* _person = nullptr;
    AiLimitForm* _daily = nullptr;
};

} // namespace tolvik
