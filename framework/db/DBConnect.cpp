#include "framework/db/DBConnect.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QtMath>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"

namespace {

const QString kUserKey = QStringLiteral("USER NAME");
const QString kHelpFile = QStringLiteral("VAVODA.VIV");
constexpr char kHelpContext[] = "helpContext";

// The parameters with "USER NAME" set to the user, in its place or appended.
QStringList withUser(QStringList params, const QString& user) {
    // Names are compared without case or surrounding spaces, and every matching line is replaced:
    // "user name = ann" with user BOB becomes "USER NAME=BOB". A line without "=" or with nothing
    // before it is left alone.
    bool replaced = false;
    for (QString& line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(kUserKey, Qt::CaseInsensitive) == 0) {
            line = kUserKey + QLatin1Char('=') + user;
            replaced = true;
        }
    }
    if (!replaced) {
        params.append(kUserKey + QLatin1Char('=') + user);
    }
    return params;
}

}  // namespace

// ---------------------------------------------------------------- TrDBConnect

TrDBConnect::TrDBConnect(QObject* parent) : QObject(parent) {}

TrDBConnect::~TrDBConnect() = default;

Database* TrDBConnect::GetDatabase() const {
    return database_;
}

void TrDBConnect::SetDatabase(Database* database) {
    database_ = database;
}

void TrDBConnect::SetRegKey(const QString& key) {
    if (key == regKey_) {
        return;
    }
    regKey_ = key;
    TRegistry registry;
    // When the key opens, a missing value empties the member; when it does not open, Alias and
    // User keep what they had.
    if (!key.isEmpty() && registry.OpenKeyReadOnly(key)) {
        Alias = registry.ValueExists("Database") ? registry.ReadString("Database") : QString();
        User = registry.ValueExists("User") ? registry.ReadString("User") : QString();
    }
}

void TrDBConnect::Connect(const QString& alias, const QString& user, const QString& password) {
    try {
        Database* database = database_;
        if (!database) {
            // Abort must leave by an exception, since database is used right after it. Being
            // inside the try, this case uses up an attempt as well.
            Abort();
        }
        const QStringList params = withUser(database->Params(), user);
        {
            // The trial login: the same profile and parameters on a connection of its own.
            Database trial;
            // A wrong user or password throws here, while the real connection is still open and
            // unchanged. The inner block ends the trial object before the real login starts.
            trial.SetAliasName(alias);
            trial.SetParams(params);
            trial.Open(user, password);
            trial.Close();
        }
        database->Close();
        database->SetAliasName(alias);
        database->SetParams(params);
        database->Open(user, password);
        // Remembered only after the real connection has opened, so a failed login leaves the
        // previous alias, user and password in place.
        Alias = alias;
        User = user;
        Password = password;
        if (!regKey_.isEmpty()) {
            TRegistry registry;
            registry.OpenKey(regKey_, true);
            // The same two values that SetRegKey reads back; the password is not written.
            registry.WriteString("Database", alias);
            registry.WriteString("User", user);
        }
    } catch (...) {
        // Any failure in the block counts, whatever its cause. The exception goes on, and
        // OKBtnClick reads the lowered count while handling it.
        --attemptsLeft_;
        throw;
    }
}

bool TrDBConnect::Login() {
    attemptsLeft_ = MaxAttempts;
    if (AutoLogon) {
        Connect(Alias, User, Password);
        return true;
    }
    TrPasswordDlg dialog(this, QApplication::activeWindow());
    dialog_ = &dialog;
    struct Forget {
        TrPasswordDlg*& dialog;
        ~Forget() { dialog = nullptr; }
    } forget{dialog_};
    dialog.CBAlias->setEnabled(AliasEnabled);
    int remembered = dialog.CBAlias->findText(Alias, Qt::MatchFixedString);
    // The first time (nothing remembered) the only database there is needs no choosing.
    if (remembered < 0 && dialog.CBAlias->count() == 1) {
        remembered = 0;
    }
    dialog.CBAlias->setCurrentIndex(remembered);
    dialog.CBAliasChange();
    dialog.EditUser->setEnabled(UserEnabled);
    if (!User.isEmpty()) {
        dialog.EditUser->setText(User);
    }
    return DialogSeam::ExecModal(dialog) == mrOk;
}

// ---------------------------------------------------------------- TAnimate

TAnimate::TAnimate(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    frame_ = StopFrame;
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Wraps round, so the frame stays between 0 and FrameCount - 1 while the timer runs.
        frame_ = (frame_ + 1) % FrameCount;
        update();
    });
}

void TAnimate::SetActive(bool active) {
    active_ = active;
    if (active) {
        timer_->start();
    } else {
        timer_->stop();
        // Back to the resting picture; starting again then begins from the same frame.
        frame_ = StopFrame;
    }
    update();
}

void TAnimate::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The drawing is 4 units wide and 2 high, scaled to the smaller fit. In the dialog's 100 x 50
    // area both sides give 25 pixels per unit, so the screen spans 60 to 95 across.
    const qreal unit = std::min(r.width() / 4.0, r.height() / 2.0);
    // The computer: a screen on a stand, at the right.
    const QRectF screen(r.right() - unit * 1.6, r.center().y() - unit * 0.8, unit * 1.4,
                        unit * 1.0);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1.2));
    p.setBrush(QColor(0x34, 0x65, 0xA4));
    p.drawRoundedRect(screen, 2, 2);
    p.setBrush(palette().color(QPalette::Mid));
    p.drawRect(QRectF(screen.center().x() - unit * 0.1, screen.bottom(), unit * 0.2, unit * 0.2));
    p.drawRect(QRectF(screen.center().x() - unit * 0.4, screen.bottom() + unit * 0.2, unit * 0.8,
                      unit * 0.12));
    // The glass swings from the left towards the computer and back.
    const qreal phase = qSin(frame_ * 2 * M_PI / FrameCount);
    const QPointF centre(r.left() + unit * 0.8 + (phase + 1) * unit * 0.6, r.center().y());
    const qreal radius = unit * 0.45;
    p.setBrush(QColor(255, 255, 255, 160));
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 2.0));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(0x8F, 0x59, 0x02), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7),
               centre + QPointF(radius * 1.5, radius * 1.5));
}

// ---------------------------------------------------------------- TrPasswordDlg

TrPasswordDlg::TrPasswordDlg(TrDBConnect* owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    setObjectName("rPasswordDlg");
    setWindowTitle("Подключение");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(278, 152);

    Label2 = new QLabel("&База данных:", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 12, 88, 16);
    CBAlias = new QComboBox(this);
    CBAlias->setObjectName("CBAlias");
    CBAlias->setGeometry(100, 8, 170, 23);
    CBAlias->setEditable(false);
    CBAlias->setToolTip("Имя базы данных");
    CBAlias->setStatusTip("Имя базы данных");
    CBAlias->setProperty(kHelpContext, 10201);
    Label2->setBuddy(CBAlias);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(8, 44, 32, 32);
    QImage picture;
    LoadResourcePicture(picture, MainInstance(), "CONNECT", rkBitmap);
    // The bitmap's bottom-left pixel is its transparent colour.
    QPixmap shown = QPixmap::fromImage(picture);
    // A null picture has no bottom-left pixel to read, so it gets no mask.
    if (!picture.isNull()) {
        shown.setMask(QBitmap::fromImage(
            picture.createMaskFromColor(picture.pixel(0, picture.height() - 1), Qt::MaskInColor)));
    }
    Image1->setPixmap(shown);

    Label1 = new QLabel("&Имя:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(48, 46, 60, 16);
    EditUser = new QLineEdit(this);
    EditUser->setObjectName("EditUser");
    EditUser->setGeometry(112, 42, 158, 23);
    EditUser->setToolTip("Имя пользователя");
    EditUser->setStatusTip("Имя пользователя");
    EditUser->setProperty(kHelpContext, 10202);
    Label1->setBuddy(EditUser);

    Label3 = new QLabel("&Пароль:", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(48, 76, 60, 16);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName("EditPassword");
    EditPassword->setGeometry(112, 72, 158, 23);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setToolTip("Пароль пользователя");
    EditPassword->setStatusTip("Пароль пользователя");
    EditPassword->setProperty(kHelpContext, 10203);
    Label3->setBuddy(EditPassword);

    OKBtn = new TrBitBtn(this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setText("OK");
    OKBtn->SetNumGlyphs(2);
    OKBtn->SetGlyphResource("BBOK");
    OKBtn->SetHelpContext(10204);
    OKBtn->setProperty(kHelpContext, 10204);
    OKBtn->setDefault(true);
    // Stays disabled until EditPasswordChange finds enough filled in.
    OKBtn->setEnabled(false);
    OKBtn->setGeometry(30, 116, 75, 27);
    OKBtn->OnClick = [this] { OKBtnClick(); };

    CancelBtn = new QPushButton("Отмена", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setProperty(kHelpContext, 10205);
    // An auto-default button becomes the default when it gets the focus; with that off here and on
    // the help button, Enter keeps meaning OK.
    CancelBtn->setAutoDefault(false);
    CancelBtn->setGeometry(111, 116, 75, 27);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    BitBtn1 = new QPushButton("&Справка", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    BitBtn1->setGeometry(192, 116, 75, 27);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { Guarded([this] { requestHelp(HELP_CONTEXT, HelpContext()); }); });

    // Over the user and password while a connection is being made.
    OpenPanel = new QFrame(this);
    OpenPanel->setObjectName("OpenPanel");
    // Covers x 44 to 274 and y 38 to 100, which takes in both edit fields and their labels but
    // leaves the alias list and the buttons visible.
    OpenPanel->setGeometry(44, 38, 230, 62);
    OpenPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    OpenPanel->setAutoFillBackground(true);
    Animate1 = new TAnimate(OpenPanel);
    Animate1->setObjectName("Animate1");
    Animate1->setGeometry(65, 6, 100, 50);
    OpenPanel->hide();

    connect(EditUser, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { EditPasswordChange(); }); });
    connect(EditPassword, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { EditPasswordChange(); }); });
    installEventFilter(this);
    // Reaches only the widgets that exist now, so one created further down would miss F1 help and
    // the trimming of the user name.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    // The ";" on both ends lets whole names be matched: "abc;xyz" becomes ";ABC;XYZ;", which
    // contains ";XYZ;" but not ";XY;". With an empty Drivers list, profiles of every driver are
    // offered.
    const QString allowed =
        QLatin1Char(';') + (owner_ ? owner_->Drivers : QString()).toUpper() + QLatin1Char(';');
    const bool filtered = owner_ && !owner_->Drivers.isEmpty();
    QStringList names;
    for (const TProfile& profile : Profiles::List()) {
        if (filtered &&
            !allowed.contains(QLatin1Char(';') + profile.Driver.toUpper() + QLatin1Char(';'))) {
            continue;
        }
        profiles_.insert(profile.Name, profile);
        names.append(profile.Name);
    }
    names.sort(Qt::CaseInsensitive);
    CBAlias->addItems(names);
    // Adding items selected the first one by itself. This undoes it before the signal is
    // connected, so no profile counts as chosen until Login or the user picks one.
    CBAlias->setCurrentIndex(-1);
    connect(CBAlias, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { CBAliasChange(); }); });
    if (!names.isEmpty()) {
        CBAliasChange();
    } else {
        // The dialog can still be shown after this message, but with no alias to choose its OK
        // button stays disabled.
        AppMessageBox(ExpandEscapes(QStringLiteral(
                          "Нет зарегистрированных баз данных.\\nОбратитесь к администратору базы "
                          "данных.")),
                      MB_OK | MB_ICONERROR);
    }
}

TrPasswordDlg::~TrPasswordDlg() = default;

// Puts the cursor on the first thing still to be typed: the password when a user is known, else
// the user. A disabled user field cannot take the focus, so the password gets it then.
void TrPasswordDlg::focusForUser() {
    if (!EditUser->text().isEmpty()) {
        EditPassword->setFocus();
    } else if (EditUser->isEnabled()) {
        EditUser->setFocus();
    } else {
        EditPassword->setFocus();
    }
}

void TrPasswordDlg::CBAliasChange() {
    if (CBAlias->currentIndex() < 0) {
        return;
    }
    // The profile's user is taken only while the field is empty, so a name already there survives
    // a change of alias, and so does the password typed for it.
    if (EditUser->text().isEmpty()) {
        const TProfile profile = profiles_.value(CBAlias->currentText());
        AliasParams = profile.Params;
        EditUser->setText(profile.Param(kUserKey).toUpper());
        EditPassword->clear();
    }
    // Needed even when no text changed, because the driver of the new alias decides whether a user
    // and password are required.
    EditPasswordChange();
    focusForUser();
}

void TrPasswordDlg::EditPasswordChange() {
    const QString alias = CBAlias->currentText();
    // A profile with this driver can be opened without a user or password; others need both. The
    // driver's case must match exactly here, unlike in the filter that fills the list.
    const bool standard =
        CBAlias->currentIndex() >= 0 && profiles_.value(alias).Driver == u"STANDARD";
    OKBtn->setEnabled(!alias.isEmpty() && (standard || (!EditUser->text().isEmpty() &&
                                                        !EditPassword->text().isEmpty())));
}

void TrPasswordDlg::EditUserExit() {
    // If trimming changes the text, textChanged runs EditPasswordChange again, so a name made only
    // of spaces disables OK when the field is left.
    EditUser->setText(EditUser->text().trimmed());
}

void TrPasswordDlg::FormActivate() {
    if (!CBAlias->currentText().isEmpty()) {
        focusForUser();
    } else {
        CBAlias->setFocus();
    }
}

void TrPasswordDlg::OKBtnClick() {
    if (!owner_) {
        return;
    }
    OpenPanel->show();
    OpenPanel->raise();
    Animate1->SetActive(true);
    // The connection is made in this thread: the panel is painted now, before it waits.
    OpenPanel->repaint();
    try {
        // On success done closes the dialog with mrOk, which Login turns into true. An exception
        // skips that and goes to the handler below.
        owner_->Connect(CBAlias->currentText(), EditUser->text(), EditPassword->text());
        Animate1->SetActive(false);
        done(mrOk);
    } catch (...) {
        Animate1->SetActive(false);
        // Connect has already lowered the count, so with MaxAttempts at 3 the third failure
        // arrives here as 0 and closes the dialog as cancelled.
        if (owner_->AttemptsLeft() == 0) {
            done(mrCancel);
        } else {
            // The panel covers the edit fields, so it has to go before the user can type again.
            // The password is selected so that typing replaces it.
            OpenPanel->hide();
            if (EditUser->text().isEmpty()) {
                EditUser->setFocus();
            } else {
                EditPassword->selectAll();
                EditPassword->setFocus();
            }
        }
        // The error itself is not shown here; it is passed on to whoever ran the click.
        throw;
    }
}

bool TrPasswordDlg::FormHelp(int command, int data, bool& callHelp) {
    // Help is refused in one case only: a popup request that carries the dialog's own context,
    // meaning no more specific topic was found. F1 with that same context still opens help.
    callHelp = !(command == HELP_CONTEXTPOPUP && data == HelpContext());
    return true;
}

void TrPasswordDlg::requestHelp(int command, int context) {
    bool callHelp = true;
    FormHelp(command, context, callHelp);
    if (callHelp) {
        // A popup request that gets this far is shown as an ordinary topic.
        HelpSystem::Show(command == HELP_CONTEXTPOPUP ? HELP_CONTEXT : command, context, kHelpFile);
    }
}

void TrPasswordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Login fills in alias and user before the dialog is shown, so the focus is chosen from their
    // final contents.
    Guarded([this] { FormActivate(); });
}

bool TrPasswordDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets that belong to another window, such as an opened drop-down list, keep their events
    // untouched.
    if (!widget || widget->window() != this) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusOut:
            if (watched == EditUser) {
                Guarded([this] { EditUserExit(); });
            }
            // Not consumed: the edit field still has to handle its own loss of focus.
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
                Guarded([&] {
                    requestHelp(HELP_CONTEXT, HelpSystem::ContextOf(widget, HelpContext()));
                });
                // Consumed, because an unhandled key press would travel up to the dialog, which
                // has this filter too, and ask for help again.
                return true;
            }
            return false;
        case QEvent::WhatsThis:
            Guarded([&] {
                requestHelp(HELP_CONTEXTPOPUP, HelpSystem::ContextOf(widget, HelpContext()));
            });
            return true;
        default:
            return false;
    }
}
