#pragma once

#include "models/embeds/embed.h"
#include "utils/time/clock.h"
#include "widgets/embeds/embed_room_table_editor.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class EmbedChanges;
class EmbedLookEditor;
class EmbedSecretNotice;
class EmbedSitesField;
class EmbedSnippetTabs;
class EmbedTextField;
class SettingsFailureNote;

// Which of an embed's actions are in flight.
struct EmbedCardActivity
{
    bool busy = false; // a lifecycle action runs: the card takes no second one
    bool revealing = false;
    bool revokingPrevious = false;
    bool rotating = false;
    bool signingOut = false;
    bool archiving = false;
    bool uploading = false; // a picture upload runs; edits stay possible
    bool operator==(const EmbedCardActivity&) const = default;
};

// What one embed's card shows; the card watches nothing itself.
struct EmbedCardView
{
    Embed embed;
    bool open = false;
    EmbedCardActivity activity;
    std::optional<QString> failure;
    bool previewOpening = false;
};

// The blocks of an open card that its owner binds: each made when the card
// opens, given the embed at that time. Without a maker the block is left out.
struct EmbedCardBlocks
{
    using Maker = std::function<QWidget*(const Embed& embed, QWidget* parent)>;
    Maker answers;
    Maker instructions;
    Maker people;
    EmbedRoomTableEditor::Preview previewRoomTable;
    EmbedRoomTableEditor::Save saveRoomTable;
};

// The table an embed without one starts from: one desk "General" that every
// company's people and the staff reach and reply at.
EmbedRoomTable embedDefaultRoomTable();

// One website embed as an expandable card: its header toggles it; open, it
// holds the secret notice, the name, the allowed sites, the look, the
// answers, the instructions, the room table, the snippet, the people and
// the lifecycle actions. Tells every ask by
// a signal and changes only when given a new view.
class EmbedCard : public QWidget
{
    Q_OBJECT

public:
    EmbedCard(EmbedCardView view, Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr,
              EmbedCardBlocks blocks = {});
    ~EmbedCard() override;

    void setView(EmbedCardView view);
    const EmbedCardView& view() const { return _view; }
    QString embedId() const { return _view.embed.id; }
    bool busy() const { return _view.activity.busy; }

    AppButton* header() const { return _header; }
    SettingsFailureNote* failureNote() const { return _failure; }
    EmbedSecretNotice* secretNotice() const { return _secret; }
    EmbedTextField* nameField() const { return _name; }
    EmbedSitesField* sitesField() const { return _sites; }
    EmbedSnippetTabs* snippetTabs() const { return _snippets; }
    EmbedLookEditor* lookEditor() const { return _look; }
    EmbedRoomTableEditor* roomTableEditor() const { return _roomTable; }
    QWidget* answersBlock() const { return _answers; }
    QWidget* instructionsBlock() const { return _instructions; }
    QWidget* peopleBlock() const { return _people; }
    AppButton* previewButton() const { return _preview; }
    AppButton* rotateButton() const { return _rotate; } // none without a secret
    AppButton* signOutButton() const { return _signOut; }
    AppButton* statusButton() const { return _status; }
    AppButton* archiveButton() const { return _archive; }

Q_SIGNALS:
    void toggleRequested();
    void failureDismissed();
    void nameCommitted(const QString& name);
    void sitesChanged(const QStringList& sites);
    void lookSaveRequested(const EmbedChanges& changes);
    void avatarUploadRequested();
    void revealRequested();
    void revokePreviousRequested();
    void openPreviewRequested();
    void rotateRequested();
    void signOutRequested();
    void statusToggleRequested();
    void archiveRequested();

private:
    void rebuildHead();
    void buildBody();
    void refreshBody();
    void buildActions();

    EmbedCardView _view;
    Clock& _clock;
    Scheduler& _scheduler;
    EmbedCardBlocks _blocks;
    QVBoxLayout* _column;
    AppButton* _header = nullptr;
    QWidget* _badge = nullptr;
    SettingsFailureNote* _failure = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    EmbedSecretNotice* _secret = nullptr;
    EmbedTextField* _name = nullptr;
    EmbedSitesField* _sites = nullptr;
    EmbedSnippetTabs* _snippets = nullptr;
    EmbedLookEditor* _look = nullptr;
    EmbedRoomTableEditor* _roomTable = nullptr;
    QWidget* _answers = nullptr;
    QWidget* _instructions = nullptr;
    QWidget* _people = nullptr;
    QWidget* _actions = nullptr;
    AppButton* _preview = nullptr;
    AppButton* _rotate = nullptr;
    AppButton* _signOut = nullptr;
    AppButton* _status = nullptr;
    AppButton* _archive = nullptr;
};

} // namespace tolvik
