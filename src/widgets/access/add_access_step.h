#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppSearchField;

// A chat the item may be posted in.
struct AccessChat
{
    std::optional<QString> avatarUrl;
    QString id;
    QString name;

    bool operator==(const AccessChat&) const = default;
};

struct AddAccessStepConfig
{
    QString subjectName;
    std::function<QCoro::Task<QList<AccessCandidate>>(QString)> search; // called with the trimmed query
    QSet<QString> takenIds;
    std::function<QCoro::Task<void>(AccessCandidate)> onPick;
    QList<AccessLevelOption> levelOptions;
    std::optional<QList<AccessCandidate>> suggestions; // none: an empty query searches
    QList<AccessChat> chats;
    std::function<QCoro::Task<void>(AccessChat)> onShareInChat; // none: no chats offered
    std::function<void()> onBack;
    QWidget* banner = nullptr; // taken over
    std::function<QWidget*(const QList<AccessCandidate>&)> addControls;
    QString hint = QStringLiteral("Search people or groups, or type an email");
};

// Finds people, groups, agents and chats and hands each tap to its owner:
// one pick per candidate tap, one post per chat tap. Writes nothing itself.
class AddAccessStep : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kDebounceMs = 200;
    static constexpr int kMaxChats = 5;

    explicit AddAccessStep(AddAccessStepConfig config, QWidget* parent = nullptr);
    ~AddAccessStep() override;

    // As typing would.
    void setQuery(const QString& text);
    QString query() const { return _query; }
    QList<AccessCandidate> listed() const;
    QList<AccessChat> matchingChats() const;
    bool isSearching() const { return _searching; }
    bool isTaken(const QString& id) const;
    const std::optional<QString>& busyId() const { return _busyId; }
    std::optional<QString> error(const QString& id) const;
    const QSet<QString>& sentIds() const { return _sentIds; }
    AppSearchField* field() const { return _field; }

    // The owner's rows changed.
    void setTakenIds(QSet<QString> ids);
    // Replaces the banner under the field (taken over; none removes it).
    void setBanner(QWidget* banner);
    // The workspace's embeds could not be read (the failure's words; none: they are known), so a
    // search that lists none of them says so instead of "Nobody matches".
    void setEmbedsFailure(std::optional<QString> failure);
    const std::optional<QString>& embedsFailure() const { return _embedsFailure; }

    // The Enter rule: the first untaken candidate, else the first unsent chat.
    void pressEnter();
    [[nodiscard]] QCoro::Task<void> pick(AccessCandidate candidate);
    [[nodiscard]] QCoro::Task<void> postInChat(AccessChat chat);

Q_SIGNALS:
    // Retry on the embeds' failure line.
    void retryEmbedsRequested();

private:
    void searchNow();
    [[nodiscard]] QCoro::Task<void> runUnder(QString id, std::function<QCoro::Task<void>()> operation,
                                             std::function<void()> onDone);
    void render();

    AddAccessStepConfig _config;
    QString _query;
    QList<AccessCandidate> _results;
    bool _searching = false;
    std::optional<QString> _busyId;
    QMap<QString, QString> _errors;
    std::optional<QString> _embedsFailure;
    QSet<QString> _addedIds;
    QSet<QString> _sentIds;
    TimerHandle _debounce;
    int _generation = 0;
    AppSearchField* _field = nullptr;
    QWidget* _controls = nullptr;
    QWidget* _bannerBox = nullptr;
    QVBoxLayout* _body = nullptr;
};

} // namespace tolvik
