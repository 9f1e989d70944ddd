#pragma once

#include "models/community/community_post.h"
#include "providers/community/community_actions.h"
#include "utils/async/alive_token.h"

#include <QList>
#include <QVBoxLayout>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tolvik {

class AmountField;
class AppButton;
class AppInput;
class AppMenuField;
class FilterPillRow;
class StateContainer;

// The types offered for an audience, in order: a public one gets discussion, bounty, mission,
// project and job; any other announcement, discussion and bounty. Bounty needs gamification.
QList<CommunityPostType> communityOfferedTypes(bool publicAudience, bool gamification);
// The tags of a comma-separated text: each piece trimmed, empty ones left out, in order.
QStringList communityTagsFrom(const QString& text);

// Where a new post is written: who sees it, its type, title, body, tags and the money fields of a
// bounty, mission or project. The title and body live on in the window's draft between openings.
// Reports the created post once by `created`; the host closes it.
class CommunityCreatePostSheet : public QWidget
{
    Q_OBJECT

public:
    CommunityCreatePostSheet(StateContainer& state, QList<PostAudience> audiences, QWidget* parent = nullptr);
    ~CommunityCreatePostSheet() override;

    const PostAudience& audience() const;
    bool isPublic() const { return !audience().teamId; }
    QList<CommunityPostType> offeredTypes() const;
    CommunityPostType postType() const { return _type; }
    bool isSubmitting() const { return _submitting; }

    void pickAudience(int index);
    void pickType(CommunityPostType type);
    void submit();

    AppInput* titleField() const { return _title; }
    AppInput* bodyField() const { return _body; }
    AppInput* tagsField() const { return _tags; }
    AmountField* bountyAmountField() const { return _bountyAmount; }
    AmountField* missionPriceField() const { return _missionPrice; }
    AmountField* missionMinutesField() const { return _missionMinutes; }
    AmountField* fundingGoalField() const { return _fundingGoal; }
    AppMenuField* audienceField() const { return _audienceField; }
    FilterPillRow* typeChips() const { return _typeChips; }
    AppButton* postButton() const { return _post; }
    QString headingText() const;
    QString destinationText() const;

Q_SIGNALS:
    void created(const CommunityPost& post);

private:
    void rebuildTypeDependent();
    QWidget* currencySection(const QString& heading, QString& currency, QList<AmountField*> fields,
                             const QList<QString>& labels);
    [[nodiscard]] QCoro::Task<void> runSubmit(CommunityPostDraft draft);

    StateContainer* _state;
    QList<PostAudience> _audiences;
    int _audienceIndex = 0;
    CommunityPostType _type = CommunityPostType::discussion;
    bool _submitting = false;
    QString _bountyCurrency = QStringLiteral("credits");
    QString _missionCurrency = QStringLiteral("credits");
    QString _fundingCurrency = QStringLiteral("credits");
    QWidget* _heading = nullptr;
    QWidget* _destination = nullptr;
    AppMenuField* _audienceField = nullptr;
    FilterPillRow* _typeChips = nullptr;
    AppInput* _title = nullptr;
    AppInput* _body = nullptr;
    AppInput* _tags = nullptr;
    QWidget* _money = nullptr;
    QVBoxLayout* _moneyColumn = nullptr;
    AmountField* _bountyAmount = nullptr;
    AmountField* _missionPrice = nullptr;
    AmountField* _missionMinutes = nullptr;
    AmountField* _fundingGoal = nullptr;
    AppButton* _post = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
