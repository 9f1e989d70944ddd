#pragma once

#include "core/chat/embed_room_table.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class SettingsText;

// What a dry run of a room table would change, or why it could not run.
struct EmbedTableDryRun
{
    Json changed = Json::object();
    std::optional<QString> error;
};

// Why a room table was not saved; unseated when the backend has not seated
// the conversations yet (the new table is kept and a second confirm saves).
struct EmbedTableSaveRefusal
{
    QString message;
    bool unseated = false;
};

// Labels of the room table's keys.
QString embedKindLabel(const QString& kind);     // "*": "Any other company"; key_account: "Key account"
QString embedRecordLabel(const QString& record); // "*": "Any other record"

// An embed's room table: shown read-only, edited as a draft through the
// table's pure edits, checked by a dry run whose changes the user confirms,
// then saved. The owner passes the saved table again after every change.
class EmbedRoomTableEditor : public QWidget
{
    Q_OBJECT

public:
    using Preview = std::function<QCoro::Task<EmbedTableDryRun>(EmbedRoomTable)>;
    // None when saved.
    using Save = std::function<QCoro::Task<std::optional<EmbedTableSaveRefusal>>(EmbedRoomTable)>;
    enum class Step { none, preview, apply };

    EmbedRoomTableEditor(EmbedRoomTable table, Preview preview, Save save, QWidget* parent = nullptr);
    ~EmbedRoomTableEditor() override;

    void setTable(EmbedRoomTable table);
    const EmbedRoomTable& shown() const { return _draft ? *_draft : _table; }

    // The flow's steps, as the buttons run them.
    void edit(EmbedRoomTable draft);
    [[nodiscard]] QCoro::Task<void> save();
    [[nodiscard]] QCoro::Task<void> confirm();
    void decline();
    void cancel();

    bool editing() const { return _draft.has_value(); }
    bool confirming() const { return _changes.has_value(); }
    const std::optional<Json>& changes() const { return _changes; }
    Step step() const { return _step; }
    std::optional<QString> message() const { return _message; }
    bool unseated() const { return _unseated; }
    // While editing and not confirming.
    bool editable() const { return _draft && !_changes; }

    AppButton* editButton() const { return _editButton; }
    AppButton* saveButton() const { return _saveButton; }
    AppButton* cancelButton() const { return _cancelButton; }
    AppButton* confirmButton() const { return _confirmButton; }
    AppButton* declineButton() const { return _declineButton; }
    // The captions "No one sits here." shown, one per empty grid.
    int emptyGridCount() const;

private:
    void rebuild();
    [[nodiscard]] QCoro::Task<void> apply();
    QWidget* buildDesks(QWidget* parent);
    QWidget* buildGrid(const QString& title, const EmbedScope& scope, QWidget* parent);
    QWidget* buildRecords(QWidget* parent);
    QWidget* buildConfirm(QWidget* parent);

    EmbedRoomTable _table;
    Preview _preview;
    Save _save;
    std::optional<EmbedRoomTable> _draft;
    std::optional<Json> _changes;
    Step _step = Step::none;
    std::optional<QString> _message;
    bool _unseated = false;

    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    // A desk's name input keeps what is typed across rebuilds.
    QHash<QString, QPointer<AppInput>> _deskNames;
    AppButton* _editButton = nullptr;
    AppButton* _saveButton = nullptr;
    AppButton* _cancelButton = nullptr;
    AppButton* _confirmButton = nullptr;
    AppButton* _declineButton = nullptr;
};

} // namespace tolvik
