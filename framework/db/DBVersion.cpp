/*
 * Reads a database's type code, version and count of pending commands from its R_Version table,
 * checks them against what the program requires and shows them in a dialog that can start an
 * upgrade. ReadDBVersion fills three globals that the check functions and the dialog use, so it
 * has to run before them. The dialog's constructor describes the connection, from its stored
 * profile if it has one, and RefreshVersion adds the version. The update button hands a script to
 * an external program through TLauncher, and LauncherFinished reports a failure and reads the
 * version again.
 */
#include "framework/db/DBVersion.h"

#include <QFileDialog>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <memory>

#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/data/Query.h"

// These describe whichever database was read last; opening the dialog on another database replaces
// them for the whole program.
QString DBCode;
QString DBVersion;
int DBCounter = 0;

namespace {
const QString kCheckTitle = QStringLiteral("Ошибка проверки версии БД:");
}  // namespace

// Throws when the table is empty and catches nothing itself, so a caller that can go on without a
// version must catch, as RefreshVersion does. Only the first row of the result is used.
void ReadDBVersion(Database& database) {
    // Cleared first, so a failed read leaves no type code of an earlier database behind.
    DBCode.clear();
    auto query = std::make_unique<TQuery>();
    query->SetDatabase(&database);
    query->SetSQL(QStringLiteral("SELECT * FROM R_Version"));
    query->Open();
    if (query->IsEmpty()) {
        throw EDatabaseError(QStringLiteral("В таблице версии базы данных R_Version нет строки"));
    }
    DBCode = query->FieldByName("DBCODE")->AsString();
    DBVersion = query->FieldByName("VERSION")->AsString();
    DBCounter = query->FieldByName("COUNTER")->AsInteger();
}

// Case is ignored. With raise set a mismatch throws and false is never returned, so the result
// matters only to callers that pass raise as false.
bool CheckDBCode(const QString& code, bool raise) {
    const bool equal = code.compare(DBCode, Qt::CaseInsensitive) == 0;
    if (equal || !raise) {
        return equal;
    }
    throw EAnyError(kCheckTitle,
                    QStringLiteral("Программа не может работать с базами данных типа ") + DBCode +
                        QStringLiteral(".\rТребуется БД типа ") + code + QLatin1Char('.'),
                    QString());
}

int CompareDBVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Only the parts that both versions have are compared, so 2.1 and 2.1.7 count as equal and the
    // result is 0.
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int order = left[i].compare(right[i], Qt::CaseInsensitive);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    return 0;
}

// Both bounds are inclusive and an empty one sets no limit. With a highest of 2.1, a DBVersion of
// 2.1.7 compares as 0 and passes, while 2.2 gives -1 and fails.
bool CheckDBVersion(const QString& lowest, const QString& highest, bool raise) {
    const bool aboveLowest = lowest.isEmpty() || CompareDBVersions(lowest, DBVersion) <= 0;
    // Also false when the lowest bound was missed, so the message below goes by aboveLowest: if
    // that is true, it was the highest bound that failed.
    const bool belowHighest =
        aboveLowest && (highest.isEmpty() || CompareDBVersions(highest, DBVersion) >= 0);
    const bool result = aboveLowest && belowHighest;
    if (!result && raise) {
        throw EAnyError(kCheckTitle,
                        aboveLowest ? QStringLiteral("Требуется база данных версии ") + highest +
                                          QStringLiteral(" или ") + QStringLiteral("ниже.")
                                    : QStringLiteral("Требуется база данных версии ") + lowest +
                                          QStringLiteral(" или ") + QStringLiteral("выше."),
                        QString());
    }
    return result;
}

// ---------------------------------------------------------------- TFormDBInfo

namespace {

// The values start at 112, just past the captions, which end at 108. A width of 340 reaches 452
// and leaves a margin of 8 on the 460 wide form. The text can be selected, so that a path can be
// copied.
QLabel* valueLabel(QWidget* parent, const char* name, int top, int width) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(112, top, width, 21);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMargin(2);
    return label;
}

void captionLabel(QWidget* parent, const QString& text, int top) {
    auto* label = new QLabel(text, parent);
    // 17 high and 2 lower than the 21 high value beside it, which centres the caption on its row.
    label->setGeometry(8, top + 2, 100, 17);
}

}  // namespace

TFormDBInfo::TFormDBInfo(QWidget* parent, Database* database, const QString& password)
    : QDialog(parent), password_(password) {
    setObjectName("FormDBInfo");
    setWindowTitle("Свойства базы данных");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Wider than the form was drawn for its system font: the version with its pending
    // commands and a server path fit on one line.
    setFixedSize(460, 180);

    captionLabel(this, "Имя:", 8);
    captionLabel(this, "Тип:", 34);
    captionLabel(this, "Путь:", 60);
    captionLabel(this, "Версия:", 86);
    captionLabel(this, "Пользователь:", 112);
    DBName = valueLabel(this, "DBName", 8, 340);
    DBType = valueLabel(this, "DBType", 34, 340);
    DBPath = valueLabel(this, "DBPath", 60, 340);
    // Narrower than the other values to make room for the update button: 112 + 312 ends at 424,
    // and the button starts at 428.
    DBVer = valueLabel(this, "DBVer", 86, 312);
    DBUser = valueLabel(this, "DBUser", 112, 340);

    DBUpdate = new TrBitBtn(this);
    DBUpdate->setObjectName("DBUpdate");
    DBUpdate->SetNumGlyphs(2);
    DBUpdate->SetGlyphResource("RDBN_REFRESH");
    DBUpdate->setToolTip("Обновить версию базы данных");
    DBUpdate->setGeometry(428, 85, 24, 23);
    // In a QDialog a focused auto-default button takes the Enter key; with this off, Enter stays
    // with OK.
    DBUpdate->setAutoDefault(false);
    DBUpdate->OnClick = [this] { DBUpdateClick(); };

    OKBtn = new TrBitBtn(this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setText("OK");
    OKBtn->SetNumGlyphs(2);
    OKBtn->SetGlyphResource("BBOK");
    OKBtn->SetModalResult(mrOk);
    OKBtn->setDefault(true);
    // Two buttons of 75 with a gap of 8 take 158 pixels, so (460 - 158) / 2 puts this one at 151
    // and the next at 234.
    OKBtn->setGeometry(151, 144, 75, 27);

    HelpBtn = new QPushButton("&Справка", this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setAutoDefault(false);
    HelpBtn->setGeometry(234, 144, 75, 27);
    connect(HelpBtn, &QPushButton::clicked, this, [] {
        Guarded([] { HelpSystem::ShowContext(30200, QStringLiteral("REVoridu.dav")); });
    });

    Launcher = new TLauncher(this);
    Launcher->setObjectName("Launcher");
    Launcher->ConsoleTitle = QStringLiteral("Обновление структуры БД");
    // LauncherFinished quotes the program's output in its error message, so the output has to be
    // captured.
    Launcher->CaptureOutput = true;
    Launcher->OnFinished = [this](TLauncher&) { LauncherFinished(); };

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setNameFilters({"rSQL скрипты (*.rSql)", "Все файлы (*.*)"});
    OpenDialog->setDefaultSuffix("rsql");
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Selects Qt's own file dialog, which the size grip below applies to.
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setSizeGripEnabled(true);

    UpgradeProgram = Application::ProgramDir() + QStringLiteral("/vesk-admin");

    // Without a database given, the first connected one is taken. There may be none: the value
    // labels then stay empty and database_ stays null, which DBUpdateClick tests for.
    database_ = database ? database : Database::FirstConnected();
    if (database_) {
        DBName->setText(database_->AliasName());
        // An alias with a stored profile shows that profile's driver, server and user. Otherwise
        // the path and user come from the connection itself, and the driver from a default
        // TProfile.
        const bool profiled =
            !database_->AliasName().isEmpty() && Profiles::Exists(database_->AliasName());
        const TProfile profile = profiled ? Profiles::Find(database_->AliasName()) : TProfile();
        // Must be set before RefreshVersion runs, which builds the type text from it.
        driver_ = profile.Driver;
        DBType->setText(driver_);
        DBPath->setText(profiled ? profile.Param("SERVER NAME") : database_->DatabaseName());
        DBPath->setToolTip(DBPath->text());
        DBUser->setText(profiled ? profile.Param("USER NAME") : database_->Param("USER NAME"));
        RefreshVersion();
    }
}

TFormDBInfo::~TFormDBInfo() = default;

// Needs database_ to be set. When the read fails only the version label changes; the type keeps
// the text it had.
void TFormDBInfo::RefreshVersion() {
    try {
        ReadDBVersion(*database_);
    } catch (const std::exception&) {
        DBVer->setText(QStringLiteral("Неизвестна"));
        return;
    }
    // Built from driver_ and not from the label's present text, so a second refresh does not add
    // the code to a text that already carries it.
    DBType->setText(SetCaptionSuffix(driver_, QStringLiteral(", "), DBCode));
    QString version = DBVersion;
    // A counter above 0 follows the version in brackets: version 2.1 with a counter of 3 starts
    // with 2.1 and ends with [3 команд(ы)].
    if (DBCounter > 0) {
        version += QStringLiteral(", переход на след. версию [") + QString::number(DBCounter) +
                   QStringLiteral(" команд(ы)]");
    }
    DBVer->setText(version);
    done(mrCancel);
}

void TFormDBInfo::DBUpdateClick() {
    // Nothing starts without a database, after a cancelled file dialog, or when no file came back.
    if (!database_ || DialogSeam::ExecModal(*OpenDialog) != QDialog::Accepted ||
        OpenDialog->selectedFiles().isEmpty()) {
        return;
    }
    // Read at each click, so a program path changed after construction takes effect.
    Launcher->ProgramName = UpgradeProgram;
    // Each value is an argument of its own: no name or path can change the command.
    Launcher->Arguments = {QStringLiteral("upgrade"), OpenDialog->selectedFiles().first(),
                           QStringLiteral("-alias"),  DBName->text(),
                           QStringLiteral("-user"),   database_->UserName(),
                           QStringLiteral("-v")};
    // The password goes through the environment: a command line is visible to every user of
    // the machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Any value inherited from this process goes first; when the dialog was given no password, the
    // upgrade program then finds the variable unset and not a leftover from elsewhere.
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    if (!password_.isEmpty()) {
        environment.insert(QStringLiteral("ISC_PASSWORD"), password_);
    }
    Launcher->Environment = environment.toStringList();
    Launcher->Launch();
    DBUpdate->setEnabled(false);
}

void TFormDBInfo::LauncherFinished() {
    // Enabled after a failure as after a success, so the upgrade can be tried again.
    DBUpdate->setEnabled(true);
    if (Launcher->ExitCode() != 0) {
        // This runs as the launcher's callback, with no code of the form above it to catch the
        // error, so the throw stays inside Guarded.
        Guarded([this] {
            throw EAnyError(
                QStringLiteral("Обновление структуры БД:"),
                QStringLiteral("Структура базы данных не обновлена."),
                Launcher->Output().trimmed().replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
        });
    }
    // Read again after a failure too, since the program may have carried out part of the script
    // before it stopped.
    RefreshVersion();
}
