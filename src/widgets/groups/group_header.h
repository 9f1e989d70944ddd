#pragma once

#include "models/teams/group_records.h"
#include "models/teams/team.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class InitialAvatar;
class OptionPicker;

struct GroupHeaderInputs
{
    Team group;
    QList<GroupRef> ancestors; // top first
    QStringList leadNames;
    int peopleCount = 0;
    int guestCount = 0;
    bool mayManage = false;
    QWidget* menu = nullptr; // the page's menu of group actions; the header takes it
};

// The writes of the header; each answers true when written. They outlive the header, so a
// purpose typed just before the page went is still sent.
struct GroupHeaderWrites
{
    std::function<QCoro::Task<bool>(QString name)> rename;
    std::function<QCoro::Task<bool>(std::optional<QString> purpose)> setPurpose;
    std::function<QCoro::Task<bool>(QString kind)> setKind;
    // Times the purpose's quiet spell; none: the purpose is saved when its field is left.
    Scheduler* scheduler = nullptr;
};

// The top of a group's page: the path above it, its avatar, the name and purpose edited in
// place, its kind, who leads it and how many are in it, "Open chat" and the page's menu.
class GroupHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kPurposeQuietMs = 600;

    GroupHeader(GroupHeaderInputs inputs, GroupHeaderWrites writes, QWidget* parent = nullptr);
    ~GroupHeader() override;

    // A newer record: fields without the keyboard take its values.
    void setInputs(GroupHeaderInputs inputs);

    AppInput* nameField() const { return _name; }
    AppInput* purposeField() const { return _purpose; }
    OptionPicker* kindPicker() const { return _kind; }
    // The kind shown: the one picked and not yet stored, else the group's.
    QString shownKind() const;
    bool purposePending() const { return _purposePending; }

    void commitName();
    void flushPurpose();
    void changeKind(const QString& kind);

Q_SIGNALS:
    // A path link: "/team/groups" or a group's page.
    void openLocation(const QString& location);
    void openChat(const QString& roomId);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPath();
    void buildPills();
    void placeActions();
    void onPurposeChanged();
    void restoreName();
    void restorePurpose();
    // Tells a refused save and brings the stored value back.
    void saveField(QCoro::Task<bool> writing, bool purpose);
    [[nodiscard]] QCoro::Task<void> runKind(QString kind, quint64 request);

    GroupHeaderInputs _inputs;
    GroupHeaderWrites _writes;
    std::optional<QString> _pendingKind;
    quint64 _kindRequests = 0;
    TimerHandle _purposeTimer;
    bool _purposePending = false;
    bool _restoreNameOnLeave = false;
    bool _restorePurposeOnLeave = false;
    bool _settingText = false;
    bool _selectedNew = false;
    QWidget* _path = nullptr;
    InitialAvatar* _avatar = nullptr;
    AppInput* _name = nullptr;
    AppInput* _purpose = nullptr;
    OptionPicker* _kind = nullptr;
    QWidget* _pills = nullptr;
    QWidget* _actions = nullptr;
    AppButton* _openChat = nullptr;
    QBoxLayout* _outer = nullptr;
    QHBoxLayout* _top = nullptr;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _menu;
};

} // namespace tolvik
