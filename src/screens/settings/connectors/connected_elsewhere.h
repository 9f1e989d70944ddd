#pragma once

#include "widgets/panels/adaptive_panel.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class ChoiceRow;
class ConnectorTextLine;

// What moving a connection into this workspace means for its data.
enum class MoveKind { google, imports, plain };

// The move panel's sentence for a kind, naming this workspace and the other one.
QString moveKindDescription(MoveKind kind, const QString& here, const QString& there);

// Asks before a connection moves here; for connectors that import, whether the
// imports move too. The panel closes after every attempt, failed or not.
class ConnectionMovePanel : public AdaptivePanel
{
public:
    using Confirm = std::function<QCoro::Task<void>(bool moveImports)>;
    struct ImportsChoice
    {
        QString importsNote; // what moving the imports does
        QString keepText;    // "What it imported stays in …"
    };

    ConnectionMovePanel(const QString& title, const QString& description, std::optional<ImportsChoice> imports,
                        Confirm confirm, QWidget* parent = nullptr);
    ~ConnectionMovePanel() override;

    bool movesImports() const { return _moveImports; }
    void setMovesImports(bool on);
    bool isBusy() const { return _busy; }
    ChoiceRow* onlyConnectionChoice() const { return _only; }
    ChoiceRow* withImportsChoice() const { return _with; }
    AppButton* confirmButton() const { return _confirm; }
    AppButton* cancelButton() const { return _cancel; }

    [[nodiscard]] QCoro::Task<void> confirm();

private:
    struct Parts;
    static Parts buildParts(const QString& title, const QString& description,
                            const std::optional<ImportsChoice>& imports);
    ConnectionMovePanel(const Parts& parts, Confirm confirm, QWidget* parent);
    void render();

    Confirm _onConfirm;
    bool _moveImports = false;
    bool _busy = false;
    ChoiceRow* _only = nullptr;
    ChoiceRow* _with = nullptr;
    AppButton* _confirm = nullptr;
    AppButton* _cancel = nullptr;
};

// A connection of this provider that belongs to another workspace, with
// "Move here". The owner carries out the move; the row keeps its own
// moving flag and the failure of the last try.
class ConnectedElsewhere : public QWidget
{
public:
    using Move = std::function<QCoro::Task<void>(bool moveImports)>;
    struct Inputs
    {
        QString name;  // the account's label, the provider's name, or the Google address
        QString there; // the workspace the connection belongs to
        QString here;  // the workspace whose page this is
        MoveKind kind = MoveKind::plain;
        std::optional<QString> importsNote; // for imports moves
        bool disabled = false;              // offline
        Move move;
    };

    explicit ConnectedElsewhere(Inputs inputs, QWidget* parent = nullptr);

    // New inputs from the owner's rebuild; moving and the error stay.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _in; }

    // Opens the move panel; ends when it closes.
    [[nodiscard]] QCoro::Task<void> ask();
    // The owner's move with the row's bookkeeping.
    [[nodiscard]] QCoro::Task<void> move(bool moveImports);

    bool isMoving() const { return _moving; }
    const std::optional<QString>& error() const { return _error; }
    AppButton* moveButton() const { return _button; }
    QString panelTitle() const;

private:
    void render();

    Inputs _in;
    bool _moving = false;
    std::optional<QString> _error;
    ConnectorTextLine* _name = nullptr;
    ConnectorTextLine* _where = nullptr;
    AppButton* _button = nullptr;
    QWidget* _errorLine = nullptr;
    QLabel* _errorText = nullptr;
};

} // namespace tolvik
