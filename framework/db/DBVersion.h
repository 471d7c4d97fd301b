#pragma once

#include <QDialog>
#include <QString>

class Database;
class QFileDialog;
class QLabel;
class QPushButton;
class TLauncher;
class TrBitBtn;

// What ReadDBVersion read last from the database's version row R_Version: the kind of
// database, its structure version and the commands still pending in a move to the next one.
extern QString DBCode;
extern QString DBVersion;
extern int DBCounter;

// Reads the first row of R_Version. A missing table or row raises (the server's error, or
// EDatabaseError for no row); DBCode is empty then.
void ReadDBVersion(Database& database);
// Whether DBCode is `code` (case ignored); when not and `raise`, EAnyError "Ошибка проверки
// версии БД:" with "Программа не может работать с базами данных типа ...".
bool CheckDBCode(const QString& code, bool raise);
// Compares versions component by component (split at "."), as many as both have, each pair as
// text without regard to case: "9" comes after "15". -1, 0 or 1.
int CompareDBVersions(const QString& a, const QString& b);
// Whether lowest <= DBVersion <= highest (an empty bound is not tested); when not and `raise`,
// EAnyError "Требуется база данных версии ... или выше." (or "ниже.").
bool CheckDBVersion(const QString& lowest, const QString& highest, bool raise);

// "Свойства базы данных": the connection (profile, driver with the database's kind, path,
// version, configured user) and the structure upgrade: the administrator chooses an "rSql"
// script and the admin tool's upgrade command applies it to the database under this profile and
// user, the password passed in its environment (ISC_PASSWORD), never on its command line. When
// the tool ends the version is read again.
class TFormDBInfo : public QDialog {
    Q_OBJECT
public:
    // The database shown: `database`, or the first connected one. The password is the one the
    // user logged in with (the connection keeps none); the upgrade passes it on.
    explicit TFormDBInfo(QWidget* parent = nullptr, Database* database = nullptr,
                         const QString& password = {});
    ~TFormDBInfo() override;

    QLabel* DBName;
    QLabel* DBType;
    QLabel* DBPath;
    QLabel* DBVer;
    QLabel* DBUser;
    TrBitBtn* DBUpdate;
    TrBitBtn* OKBtn;
    QPushButton* HelpBtn;
    TLauncher* Launcher;
    QFileDialog* OpenDialog;

    // The upgrade program: the admin tool beside this program.
    QString UpgradeProgram;

    // Reads the version again and closes the window; "Неизвестна" and open when it fails.
    void RefreshVersion();
    void DBUpdateClick();
    // The tool ended: a failed run is reported with its output, then the version is read.
    void LauncherFinished();

    Database* ShownDatabase() const { return database_; }

private:
    Database* database_ = nullptr;
    QString password_;
    QString driver_;
};
