#pragma once

#include <QDialog>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/data/Profiles.h"

class Database;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TrBitBtn;
class TrPasswordDlg;

// Logs the program in to its database: a profile of the profiles file, a user and a password,
// with a number of failed attempts allowed per login. The last profile and user are kept in the
// registry under RegKey ("Database", "User"); the password only in memory.
class TrDBConnect : public QObject {
    Q_OBJECT
public:
    explicit TrDBConnect(QObject* parent = nullptr);
    ~TrDBConnect() override;

    // The connection to log in; forgotten when it is destroyed.
    Database* GetDatabase() const;
    void SetDatabase(Database* database);
    // Registry path of the remembered login; empty stores nothing. Setting it reads the key's
    // "Database" and "User" into Alias and User at once (when the key exists).
    QString RegKey() const { return regKey_; }
    void SetRegKey(const QString& key);

    // Drivers whose profiles the dialog offers, separated by ";" (case ignored); empty: all.
    QString Drivers;
    QString Alias;
    bool AliasEnabled = true;
    QString User;
    bool UserEnabled = true;
    // The password of the last successful connection, in memory only.
    QString Password;
    bool AutoLogon = false;
    int MaxAttempts = 3;
    // Failed attempts left in the current login; below 0 when MaxAttempts was 0 or less.
    int AttemptsLeft() const { return attemptsLeft_; }

    // Connects the database. A trial login on a connection of its own comes first, so that a
    // wrong password leaves an open connection and its data sets as they were. Any failure
    // counts as one attempt and is raised again unchanged; no database is the silent abort.
    virtual void Connect(const QString& alias, const QString& user, const QString& password);
    // Shows the dialog (or connects at once with AutoLogon); true when connected.
    virtual bool Login();

    // The dialog of the login in progress, null otherwise.
    TrPasswordDlg* Dialog() const { return dialog_; }

private:
    QPointer<Database> database_;
    QString regKey_;
    int attemptsLeft_ = 0;
    TrPasswordDlg* dialog_ = nullptr;
};

// The searching animation of the login dialog: a magnifying glass passing over a computer. Its
// frames advance while it is active; stopped it shows StopFrame.
class TAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TAnimate(QWidget* parent = nullptr);
    static constexpr int FrameCount = 16;
    int StopFrame = 8;
    bool Active() const { return active_; }
    void SetActive(bool active);
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    bool active_ = false;
    int frame_ = 8;
};

// The login dialog "Подключение", owned by its TrDBConnect for one login.
class TrPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TrPasswordDlg(TrDBConnect* owner, QWidget* parent = nullptr);
    ~TrPasswordDlg() override;

    // The parameters of the selected profile.
    QStringList AliasParams;

    QLabel* Label2;
    QComboBox* CBAlias;
    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* EditUser;
    QLabel* Label3;
    QLineEdit* EditPassword;
    TrBitBtn* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* BitBtn1;
    QFrame* OpenPanel;
    TAnimate* Animate1;

    int HelpContext() const { return 10200; }
    TrDBConnect* Owner() const { return owner_; }

    void CBAliasChange();
    void EditPasswordChange();
    void EditUserExit();
    void FormActivate();
    // Connects through the owner; closes with OK on success. A failure closes the dialog as
    // cancelled when no attempt is left, else leaves it open with the password selected; the
    // failure is raised again either way.
    void OKBtnClick();
    // A context pop-up for the dialog's own help context is not passed to the help system.
    bool FormHelp(int command, int data, bool& callHelp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void focusForUser();
    void requestHelp(int command, int context);

    TrDBConnect* owner_;
    // The profiles offered, by name.
    QMap<QString, TProfile> profiles_;
};
