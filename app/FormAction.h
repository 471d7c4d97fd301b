#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class TrBitBtn;

// Base of the report dialogs: a working area above three buttons, "Выполнить" (Ctrl+Enter),
// cancel and help.
class TFormAction : public QDialog {
    Q_OBJECT
public:
    explicit TFormAction(QWidget* parent = nullptr);
    ~TFormAction() override;

    QGroupBox* GroupBox1;
    TrBitBtn* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }

    // Sees keys before the controls do: Ctrl+Enter runs "Выполнить". Returns true when it
    // took the key.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A context pop-up for the form's own help context is not passed to the help system;
    // everything else is. Always reports the request as handled.
    bool FormHelp(int command, int data, bool& callHelp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestHelp(int command, int context);
    void placeButtons();

    int helpContext_ = 20300;
};
