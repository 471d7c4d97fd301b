#include "selection/BandDate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/ui/Application.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rSpeedButton.h"
#include "platform/core/Exceptions.h"

namespace {

constexpr char kHelpContext[] = "helpContext";

const char* const kKindItems[] = {"&Год",    "&Полугодие", "&Квартал",     "&Месяц",
                                  "&Неделя", "&День",      "П&роизвольный"};

// Day-of-week number counting Sunday as 1.
int dayOfWeek(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

TrBitBtn* makeButton(QWidget* parent, const char* name, const QString& text, const char* glyph,
                     int helpContext) {
    auto* button = new TrBitBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    if (glyph) {
        button->SetNumGlyphs(2);
        button->SetGlyphResource(QString::fromLatin1(glyph));
    }
    button->SetHelpContext(helpContext);
    button->setProperty(kHelpContext, helpContext);
    return button;
}

}  // namespace

TFormBandDate::TFormBandDate(QWidget* owner, const QDate& start, const QDate& end)
    : QDialog(owner) {
    setObjectName(QStringLiteral("FormBandDate"));
    setWindowTitle(QStringLiteral("Диапазон дат"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setProperty(kHelpContext, HelpContext());

    RadioGroup1 = new QGroupBox(QStringLiteral(" Периоды "), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setProperty(kHelpContext, 10401);
    RadioItems = new QButtonGroup(this);
    auto* radioLayout = new QVBoxLayout(RadioGroup1);
    for (int k = pkYear; k <= pkArbitrary; ++k) {
        auto* item = new QRadioButton(QString::fromUtf8(kKindItems[k]), RadioGroup1);
        item->setObjectName(QStringLiteral("RadioItem%1").arg(k));
        RadioItems->addButton(item, k);
        radioLayout->addWidget(item);
    }

    SpinYear = new QSpinBox(this);
    SpinYear->setObjectName(QStringLiteral("SpinYear"));
    SpinYear->setRange(1900, 2100);
    SpinYear->setKeyboardTracking(false);
    SpinYear->setProperty(kHelpContext, 10402);

    QFont bold = font();
    bold.setBold(true);
    ComboHalfYear = new QComboBox(this);
    ComboHalfYear->setObjectName(QStringLiteral("ComboHalfYear"));
    ComboHalfYear->setFont(bold);
    ComboHalfYear->setProperty(kHelpContext, 10403);
    ComboQuart = new QComboBox(this);
    ComboQuart->setObjectName(QStringLiteral("ComboQuart"));
    ComboQuart->setFont(bold);
    ComboQuart->setProperty(kHelpContext, 10404);
    ComboMonth = new QComboBox(this);
    ComboMonth->setObjectName(QStringLiteral("ComboMonth"));
    ComboMonth->setProperty(kHelpContext, 10405);
    for (int i = 0; i < 2; ++i) {
        ComboHalfYear->addItem(HalfYearNumeral(i));
    }
    for (int i = 0; i < 4; ++i) {
        ComboQuart->addItem(QuarterNumeral(i));
    }
    for (int m = 1; m <= 12; ++m) {
        ComboMonth->addItem(LongMonthName(m));
    }

    SpinWeek = new QSpinBox(this);
    SpinWeek->setObjectName(QStringLiteral("SpinWeek"));
    SpinWeek->setRange(0, 52);
    SpinWeek->setKeyboardTracking(false);
    SpinWeek->setProperty(kHelpContext, 10406);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("с"), GroupBox1);
    DateEdit1 = new TDateEdit(GroupBox1);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setProperty(kHelpContext, 10407);
    Label2 = new QLabel(QStringLiteral("по"), GroupBox1);
    DateEdit2 = new TDateEdit(GroupBox1);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DateEdit2->setProperty(kHelpContext, 10408);
    for (TDateEdit* edit : {DateEdit1, DateEdit2}) {
        edit->SetButtonHint(QStringLiteral("Выбор даты"));
        edit->setToolTip(QStringLiteral("Выбор даты"));
        edit->setMinimumWidth(110);
        edit->installEventFilter(this);
        edit->OnAcceptDate = [this, edit](QDate& date, bool& accept) {
            DateEdit1AcceptDate(edit, date, accept);
        };
    }
    Label1->setBuddy(DateEdit1);
    Label2->setBuddy(DateEdit2);

    Bulb = new TrSpeedButton(this);
    Bulb->setObjectName(QStringLiteral("Bulb"));
    Bulb->setCheckable(true);
    Bulb->setText(QStringLiteral("С начала года"));
    Bulb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bulb->SetNumGlyphs(4);
    Bulb->SetGlyphResource(QStringLiteral("BULB"));

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("OK"), "BBOK", 10410);
    BitBtn1->setDefault(true);
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), "BBCANCEL", 10411);
    BitBtn2->SetModalResult(mrCancel);
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("&Справка"), "HELP_BTN", 0);

    auto* lists = new QGridLayout;
    auto addRow = [&](int row, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        lists->addWidget(label, row, 0);
        lists->addWidget(control, row, 1);
    };
    addRow(0, QStringLiteral("Г&од:"), SpinYear);
    addRow(1, QStringLiteral("Полу&годие:"), ComboHalfYear);
    addRow(2, QStringLiteral("Кв&артал:"), ComboQuart);
    addRow(3, QStringLiteral("Ме&сяц:"), ComboMonth);
    addRow(4, QStringLiteral("Н&еделя:"), SpinWeek);
    lists->addWidget(Bulb, 5, 0, 1, 2);
    auto* dates = new QHBoxLayout(GroupBox1);
    dates->addWidget(Label1);
    dates->addWidget(DateEdit1);
    dates->addWidget(Label2);
    dates->addWidget(DateEdit2);
    auto* top = new QHBoxLayout;
    top->addWidget(RadioGroup1);
    top->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(361, 240)));

    // The designed state: the arbitrary kind, every list and spin box off.
    RadioItems->button(pkArbitrary)->setChecked(true);
    EnableControls();

    connect(RadioItems, &QButtonGroup::idClicked, this,
            [this] { Guarded([this] { RadioGroup1Click(); }); });
    connect(SpinYear, &QSpinBox::valueChanged, this, [this] {
        if (!refreshing_) {
            Guarded([this] { SpinYearChange(); });
        }
    });
    connect(ComboHalfYear, &QComboBox::currentIndexChanged, this, [this] {
        if (!refreshing_) {
            Guarded([this] { ComboHalfYearChange(); });
        }
    });
    connect(ComboQuart, &QComboBox::currentIndexChanged, this, [this] {
        if (!refreshing_) {
            Guarded([this] { ComboQuartChange(); });
        }
    });
    connect(ComboMonth, &QComboBox::currentIndexChanged, this, [this] {
        if (!refreshing_) {
            Guarded([this] { ComboMonthChange(); });
        }
    });
    connect(SpinWeek, &QSpinBox::valueChanged, this, [this] {
        if (!refreshing_) {
            Guarded([this] { SpinWeekChange(); });
        }
    });
    Bulb->OnClick = [this] { BulbClick(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { Guarded([this] { requestHelp(HELP_CONTEXT, HelpContext()); }); });
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    working_.StartDate = start;
    working_.EndDate = end;
    FormCreate();
    UpdateControls();
    ShowDates();
}

void TFormBandDate::FormCreate() {
    helpFile_ = QStringLiteral("VAVODA.VIV");
}

int TFormBandDate::ItemIndex() const {
    return RadioItems->checkedId();
}

void TFormBandDate::setItemIndex(int index) {
    if (QAbstractButton* item = RadioItems->button(index)) {
        item->setChecked(true);
    }
    EnableControls();
    DateEdit1->setEnabled(index != pkDay);
}

void TFormBandDate::EnableControls() {
    const int k = ItemIndex();
    SpinYear->setEnabled(k != pkWeek && k != pkArbitrary);
    ComboHalfYear->setEnabled(k == pkHalfYear);
    ComboQuart->setEnabled(k == pkQuarter);
    ComboMonth->setEnabled(k == pkMonth || k == pkDay);
    SpinWeek->setEnabled(k == pkWeek);
}

void TFormBandDate::UpdateControls() {
    ++refreshing_;
    const QDate& start = working_.StartDate;
    const QDate& end = working_.EndDate;
    const int y2 = end.year();
    const int m2 = end.month();
    SpinYear->setValue(y2);
    ComboHalfYear->setCurrentIndex(m2 / 7);
    ComboQuart->setCurrentIndex((m2 - 1) / 3);
    ComboMonth->setCurrentIndex(m2 - 1);
    const QDate january(y2, 1, 1);
    const qint64 days = january.addDays(3 - dayOfWeek(january)).daysTo(end);
    SpinWeek->setValue(int(std::clamp<qint64>(days / 7, 0, 52)));
    Bulb->setChecked(start.month() == 1 && start.day() == 1);
    setItemIndex(GetPeriodKind(working_));
    --refreshing_;
}

void TFormBandDate::ShowDates() {
    DateEdit1->SetDate(working_.StartDate);
    DateEdit2->SetDate(working_.EndDate);
}

void TFormBandDate::RadioGroup1Click() {
    const int k = ItemIndex();
    EnableControls();
    DateEdit1->setEnabled(k != pkDay);
    switch (k) {
        case pkYear:
            SpinYearChange();
            Bulb->setChecked(true);
            break;
        case pkHalfYear:
            ComboHalfYearChange();
            break;
        case pkQuarter:
            ComboQuartChange();
            break;
        case pkMonth:
            ComboMonthChange();
            break;
        case pkWeek:
            SpinWeekChange();
            break;
        case pkDay: {
            working_.StartDate = working_.EndDate;
            const QDate& day = working_.StartDate;
            Bulb->setChecked(day.month() == 1 && day.day() == 1);
            ShowDates();
            break;
        }
        default:
            break;
    }
}

void TFormBandDate::SpinYearChange() {
    const int year = SpinYear->value();
    if (ItemIndex() == pkYear) {
        SetPeriod(working_, year, year, pkYear);
    } else if (SpinYear->isEnabled()) {
        // Each end is assigned in turn: when the second cannot be formed the first keeps it.
        working_.StartDate = EncodeDate(year, working_.StartDate.month(), working_.StartDate.day());
        working_.EndDate = EncodeDate(year, working_.EndDate.month(), working_.EndDate.day());
    }
    ShowDates();
}

void TFormBandDate::ComboHalfYearChange() {
    const int i = ComboHalfYear->currentIndex();
    ++refreshing_;
    Bulb->setChecked(i == 0);
    ComboQuart->setCurrentIndex(2 * i + 1);
    ComboMonth->setCurrentIndex(6 * i + 5);
    --refreshing_;
    SetPeriod(working_, i + 1, SpinYear->value(), pkHalfYear);
    ShowDates();
}

void TFormBandDate::ComboQuartChange() {
    const int i = ComboQuart->currentIndex();
    ++refreshing_;
    Bulb->setChecked(i == 0);
    ComboHalfYear->setCurrentIndex(i / 2);
    ComboMonth->setCurrentIndex(3 * i + 2);
    --refreshing_;
    SetPeriod(working_, i + 1, SpinYear->value(), pkQuarter);
    ShowDates();
}

void TFormBandDate::ComboMonthChange() {
    const int i = ComboMonth->currentIndex();
    if (ItemIndex() == pkMonth) {
        ++refreshing_;
        Bulb->setChecked(i == 0);
        ComboHalfYear->setCurrentIndex(i / 6);
        ComboQuart->setCurrentIndex(i / 3);
        --refreshing_;
        SetPeriod(working_, i + 1, SpinYear->value(), pkMonth);
    } else if (ItemIndex() == pkDay) {
        working_.StartDate = EncodeDate(working_.StartDate.year(), i + 1, working_.StartDate.day());
        working_.EndDate = EncodeDate(working_.EndDate.year(), i + 1, working_.EndDate.day());
    }
    ShowDates();
}

void TFormBandDate::SpinWeekChange() {
    if (ItemIndex() != pkWeek) {
        return;
    }
    SetPeriod(working_, SpinWeek->value(), SpinYear->value(), pkWeek);
    UpdateControls();
    ShowDates();
}

void TFormBandDate::BulbClick() {
    if (!Bulb->isChecked()) {
        // The button only goes down: the year's start is undone by picking another kind.
        Bulb->setChecked(true);
        return;
    }
    working_.StartDate = EncodeDate(SpinYear->value(), 1, 1);
    UpdateControls();
    EnableControls();
    ShowDates();
}

void TFormBandDate::DateEditExit(TDateEdit* edit) {
    const QDate date = edit->Date();
    if (!date.isValid()) {
        throw EInputError(QStringLiteral("Укажите дату периода."));
    }
    if (edit == DateEdit1) {
        working_.StartDate = date;
    } else {
        working_.EndDate = date;
        if (ItemIndex() == pkDay) {
            working_.StartDate = date;
            DateEdit1->SetDate(date);
        }
    }
    UpdateControls();
    EnableControls();
}

void TFormBandDate::DateEdit1AcceptDate(TDateEdit* edit, QDate& date, bool& accept) {
    if (!accept) {
        return;
    }
    edit->SetDate(date);
    DateEditExit(edit);
}

void TFormBandDate::BitBtn1Click() {
    // Enter in a date box has not left it yet: its date counts.
    for (TDateEdit* edit : {DateEdit1, DateEdit2}) {
        if (edit->hasFocus() && edit->isEnabled()) {
            DateEditExit(edit);
        }
    }
    if (working_.StartDate > working_.EndDate) {
        DialogSeam::MessageBox(
            QStringLiteral("Дата начала периода не может быть больше даты его завершения."),
            Application::Title(), MB_OK | MB_ICONERROR);
        return;
    }
    acceptedStart_ = working_.StartDate;
    acceptedEnd_ = working_.EndDate;
    done(mrOk);
}

bool TFormBandDate::FormHelp(int command, int data) {
    return !(command == HELP_CONTEXTPOPUP && data == HelpContext());
}

void TFormBandDate::requestHelp(int command, int context) {
    if (FormHelp(command, context)) {
        HelpSystem::Show(command == HELP_CONTEXTPOPUP ? HELP_CONTEXT : command, context, helpFile_);
    }
}

void TFormBandDate::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        Guarded([this] { BitBtn1->click(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormBandDate::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusOut: {
            // Another window (the calendar, a message) taking the focus is not leaving the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool left =
                reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
            if ((watched == DateEdit1 || watched == DateEdit2) && left && !refreshing_) {
                auto* edit = static_cast<TDateEdit*>(watched);
                Guarded([this, edit] { DateEditExit(edit); });
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & Qt::ControlModifier)) {
                BitBtn1->click();
                return true;
            }
            if (key->key() == Qt::Key_F1) {
                Guarded([this, widget] {
                    requestHelp(HELP_CONTEXT, HelpSystem::ContextOf(widget, HelpContext()));
                });
                return true;
            }
            break;
        }
        case QEvent::WhatsThis:
            Guarded([this, widget] {
                requestHelp(HELP_CONTEXTPOPUP, HelpSystem::ContextOf(widget, HelpContext()));
            });
            return true;
        default:
            break;
    }
    return false;
}
