#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class EntityDraftBanner;
class EntityDraftsNotifier;
class StateContainer;

// Binds a banner to the drafts of one entity ("TASK_" / "DOC_" + id) and the room list: it shows
// the current draft and runs "File", "Discard" (with "Draft discarded" / "Undo") and the live
// switch. Owned by the banner.
class EntityDraftBannerBinding : public QObject
{
public:
    struct Options
    {
        QString entityId;
        bool canEdit = false;
        std::function<void()> onPublished; // after a successful filing
    };

    EntityDraftBannerBinding(StateContainer& state, EntityDraftBanner& banner, Options options);
    ~EntityDraftBannerBinding() override;

    void setCanEdit(bool canEdit);
    const QString& entityId() const { return _options.entityId; }

private:
    void bindDrafts();
    void refresh();
    void file();
    void discard();

    QPointer<StateContainer> _state;
    QPointer<EntityDraftBanner> _banner;
    QPointer<EntityDraftsNotifier> _drafts;
    Options _options;
    QMetaObject::Connection _draftsChanges;
    QMetaObject::Connection _draftsGone;
    QMetaObject::Connection _roomsChanges;
};

// A banner bound to the entity's drafts.
EntityDraftBanner* makeEntityDraftBanner(StateContainer& state, EntityDraftBannerBinding::Options options,
                                         QWidget* parent = nullptr);

// Opens the task or document behind a draft with that draft shown: the focus entry, the feature
// ("tasks", or "documents" with the selected chat cleared), pages over the main view closed, then
// "/tasks/<id>" or "/documents?id=<id>".
void openEntityDraft(StateContainer& state, QWidget* context, const QString& draftId, const QString& entityId);

} // namespace tolvik
