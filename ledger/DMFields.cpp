// The data sets of the ledger data module: their sources, key orders, parameters and the
// persistent fields with their display properties.
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredProc.h"
#include "platform/data/Table.h"

namespace {

// Declares one field and sets its display properties in a chain.
class FieldDef {
public:
    // Adds the field to the data set at once; the later calls only adjust the field that AddField
    // returned. The builder can therefore be a temporary that dies at the end of its statement
    // while the field lives on in the data set. A size of 0 is passed for the types declared
    // without a length.
    FieldDef(TDataSet* dataSet, const QString& name, TFieldType type, int size = 0,
             TFieldKind kind = TFieldKind::fkData)
        : field_(dataSet->AddField(name, type, size, kind)) {}

    FieldDef& Required() {
        field_->SetRequired(true);
        return *this;
    }
    FieldDef& Label(const QString& label) {
        field_->SetDisplayLabel(label);
        return *this;
    }
    // The name of a column without a title, for the column set-up dialog.
    FieldDef& SetupName(const QString& name) {
        field_->SetSetupName(name);
        return *this;
    }
    FieldDef& Width(int width) {
        field_->SetDisplayWidth(width);
        return *this;
    }
    FieldDef& Hidden() {
        field_->SetVisible(false);
        return *this;
    }
    FieldDef& Centered() {
        field_->SetAlignment(TAlignment::taCenter);
        return *this;
    }
    FieldDef& Left() {
        field_->SetAlignment(TAlignment::taLeftJustify);
        return *this;
    }
    // Never offered in the column set-up dialog.
    FieldDef& NoSetup() {
        // The mark is kept in the field's tag, so a field declared this way has no room for
        // another use of the tag. It is independent of Hidden: a field can be hidden and still be
        // offered in the dialog, as NAME of Account is.
        field_->SetTag(1);
        return *this;
    }
    FieldDef& Money() {
        field_->SetCurrency(true);
        return *this;
    }
    FieldDef& Format(const QString& format) {
        field_->SetDisplayFormat(format);
        return *this;
    }
    // keyFields names columns of the data set this field belongs to, while lookupKeys and result
    // name columns of the lookup set. For TypeLookup of Document, a TYPE of 5 is searched for in
    // DOCTID of DocType and the NAME of that row is shown. The lookup set has to exist before the
    // call, because its pointer is stored.
    FieldDef& LookupOf(const QString& keyFields, TDataSet* lookup, const QString& lookupKeys,
                       const QString& result) {
        field_->SetKeyFields(keyFields);
        field_->SetLookupDataSet(lookup);
        field_->SetLookupKeyFields(lookupKeys);
        field_->SetLookupResultField(result);
        return *this;
    }

private:
    // Not owned: the data set created it, and this class never deletes it.
    TField* field_;
};

constexpr TFieldType ftString = TFieldType::ftString;
constexpr TFieldType ftInteger = TFieldType::ftInteger;
constexpr TFieldType ftSmallint = TFieldType::ftSmallint;
constexpr TFieldType ftFloat = TFieldType::ftFloat;
constexpr TFieldType ftDateTime = TFieldType::ftDateTime;
constexpr TFieldType ftMemo = TFieldType::ftMemo;
constexpr TFieldKind fkCalculated = TFieldKind::fkCalculated;
constexpr TFieldKind fkLookup = TFieldKind::fkLookup;

// Gives a new data set its parent, name and database, which are the settings common to all of
// them. The source (table name, SQL or procedure name) is left to the caller. T has to have a
// constructor that takes the parent.
template <class T>
T* makeDataSet(QObject* owner, Database* database, const QString& name) {
    T* dataSet = new T(owner);
    dataSet->SetName(name);
    dataSet->SetDatabase(database);
    return dataSet;
}

// Finds each parameter by name, so the SQL has to be set first: here the names come from the text
// of the statement. The types are stated because a parameter such as :DocID does not show in the
// text what it holds. Only types are set, no values.
void setParamTypes(TQuery* query, const QList<std::pair<QString, TFieldType>>& types) {
    for (const auto& [name, type] : types) {
        query->ParamByName(name).SetDataType(type);
    }
}

// The transactions of Transact and QTran: the same columns, a few properties differ.
void declareTransactions(TDataSet* ds, bool ofDocument) {
    // A calculated field has no column in the table, so its value has to be worked out for each
    // row. The blank title keeps the narrow column's heading empty, which is why a separate name
    // is given for the set-up dialog.
    FieldDef(ds, "Signal", ftString, 3, fkCalculated).Label(" ").SetupName("Состояние").Width(2);
    // Kept in a variable, unlike the one-line declarations, so that a property can be added under
    // a condition further down. The later call changes the same field and does not add a second
    // one.
    FieldDef factor(ds, "FACTOR", ftSmallint);
    factor.Required().Label("Знак").Width(ofDocument ? 4 : 3);
    if (!ofDocument) {
        factor.Hidden();
    }
    FieldDef(ds, "TRID", ftInteger).Hidden().NoSetup();
    FieldDef(ds, "TRDATE", ftDateTime).Required().Label("Дата").Width(10);
    FieldDef(ds, "DEBET", ftInteger).Required().Label("Дебет").Width(20).Centered();
    FieldDef credit(ds, "CREDIT", ftInteger);
    credit.Label("Кредит").Width(20).Centered();
    FieldDef(ds, "DBBALTYPE", ftString, 1).Label("Изменение сальдо Дт").Hidden().NoSetup();
    FieldDef(ds, "CRBALTYPE", ftString, 1).Label("Изменение сальдо Кт").Hidden().NoSetup();
    FieldDef amount(ds, "AMOUNT", ftFloat);
    amount.Label("Сумма").Width(ofDocument ? 16 : 18).Money();
    FieldDef document(ds, "DOCUMENT", ftInteger);
    document.Hidden().NoSetup();
    // Only Transact insists on these three. In QTran an entry can be posted without them as far as
    // the field checks go; DEBET, TRDATE and FACTOR are required in both sets.
    if (!ofDocument) {
        credit.Required();
        amount.Required();
        document.Required();
    }
}

}  // namespace

// Creates the data sets and gives them their sources, but opens none of them. It has to run before
// DeclareFields, which adds fields to the objects made here and stores pointers to some of them as
// lookup sets.
void TDM1::CreateDataSets() {
    Account = makeDataSet<TTable>(this, Vesk, "Account");
    Account->SetTableName("ACCOUNT");
    Account->SetIndexFieldNames("ACCOUNT");

    Transact = makeDataSet<TTable>(this, Vesk, "Transact");
    Transact->SetTableName("TRANSACT");
    // TRID after the date gives the entries of one day a fixed order. QTran sorts by the same two
    // columns, so a document's entries stand in the same sequence in both sets.
    Transact->SetIndexFieldNames("TRDATE;TRID");
    Transact->SetFiltered(true);

    QTran = makeDataSet<TQuery>(this, Vesk, "QTran");
    QTran->SetSQL(
        QStringList{"SELECT * FROM Transact WHERE Document=:DocID ", "ORDER BY TrDate, TrID"});
    // Asks for an editable result, so that the entries of a document can be changed through the
    // query itself. The statement reads from a single table, which such a result needs.
    QTran->SetRequestLive(true);
    setParamTypes(QTran, {{"DocID", ftInteger}});

    Division = makeDataSet<TTable>(this, Vesk, "Division");
    Division->SetTableName("DIVISION");
    Division->SetIndexFieldNames("TYPE;DIVNUMBER");

    Document = makeDataSet<TTable>(this, Vesk, "Document");
    Document->SetTableName("DOCUMENT");
    Document->SetIndexFieldNames("DOCDATE;TYPE;NUMBER");
    Document->SetFiltered(true);

    QDoc = makeDataSet<TQuery>(this, Vesk, "QDoc");
    // The columns are listed one by one and match the stored fields that DeclareFields adds to
    // QDoc. A column added to one of the two lists has to be added to the other. The parameter is
    // called :Document although it is compared with DocID.
    QDoc->SetSQL(QStringList{
        "SELECT DocID,Type,DocDate, Number, Amount, ToObj, ThroughObj, FromObj, Descript, Module",
        "FROM Document WHERE DocID=:Document "});
    QDoc->SetRequestLive(true);
    setParamTypes(QDoc, {{"Document", ftInteger}});

    DocType = makeDataSet<TTable>(this, Vesk, "DocType");
    DocType->SetTableName("DOCTYPE");
    DocType->SetIndexFieldNames("NAME");
    // DocType serves as the lookup set behind TypeLookup in both Document and QDoc, and is only
    // read through this data set.
    DocType->SetReadOnly(true);

    Period = makeDataSet<TTable>(this, Vesk, "Period");
    Period->SetTableName("PERIOD");
    // Sorted by the end date first and by the start date second. Periods that end together
    // therefore stand from the longest to the shortest: for 31 December the year comes first, then
    // the fourth quarter, then December.
    Period->SetIndexFieldNames("REPDATE2;REPDATE1");
    Period->SetReadOnly(true);

    TypeBankPay = makeDataSet<TTable>(this, Vesk, "TypeBankPay");
    TypeBankPay->SetTableName("TYPEBANKPAY");
    TypeBankPay->SetReadOnly(true);

    PayOrder = makeDataSet<TTable>(this, Vesk, "PayOrder");
    PayOrder->SetTableName("PAYORDER");
    PayOrder->SetIndexFieldNames("DOCID");

    Blank = makeDataSet<TTable>(this, Vesk, "Blank");
    Blank->SetTableName("BLANK");
    Blank->SetReadOnly(true);

    Config = makeDataSet<TTable>(this, Vesk, "Config");

    ListAcc = makeDataSet<TQuery>(this, Vesk, "ListAcc");
    // The arguments of the procedure are taken by position, so the order of the names in this text
    // matters. The list of types below is matched by name and could stand in any order.
    ListAcc->SetSQL("SELECT * FROM ListAccount(:Parent,:Excluded,:OnlyEnabled,:Type,:BalType)");
    setParamTypes(ListAcc, {{"Parent", ftInteger},
                            {"Excluded", ftInteger},
                            {"OnlyEnabled", ftString},
                            {"Type", ftString},
                            {"BalType", ftString}});

    GridAcc = makeDataSet<TQuery>(this, Vesk, "GridAcc");
    GridAcc->SetSQL("SELECT * FROM ListAllAcc ORDER BY Account");

    Objects = makeDataSet<TQuery>(this, Vesk, "Objects");
    Objects->SetSQL(QStringList{"SELECT * FROM ListObjects(:IsCompany,:IsMan,:IsDepart,:Group) ",
                                "ORDER BY Name"});
    setParamTypes(Objects, {{"IsCompany", ftString},
                            {"IsMan", ftString},
                            {"IsDepart", ftString},
                            {"Group", ftInteger}});
    // The three flags are strings, and "1" switches a kind of object on, so the list starts with
    // companies, persons and departments together. Group receives a type above but no value here.
    for (const char* name : {"IsCompany", "IsMan", "IsDepart"}) {
        Objects->ParamByName(name).SetAsString("1");
    }
    Objects->SetFiltered(true);

    FromObject = makeDataSet<TQuery>(this, Vesk, "FromObject");
    ThroughObject = makeDataSet<TQuery>(this, Vesk, "ThroughObject");
    ToObject = makeDataSet<TQuery>(this, Vesk, "ToObject");
    // The three party lists share one statement but are separate queries, so each can hold its own
    // flags, group and condition while the others are open.
    for (TQuery* party : {FromObject, ThroughObject, ToObject}) {
        party->SetSQL(QStringList{"SELECT * FROM ListObjects(:IsCompany,:IsMan,:IsDepart,:Group)",
                                  "%w", "ORDER BY Name"});
        setParamTypes(party, {{"IsCompany", ftString},
                              {"IsMan", ftString},
                              {"IsDepart", ftString},
                              {"Group", ftInteger}});
        // Replaced or cleared by OpenPartyList before the list is first opened. The owner's id
        // in its condition is this parameter, never text: the macro's text only names it.
        party->MacroByName("w").SetAsString("0=0");
        // The statement itself contains no :Owner, so the parameter is added by hand for the
        // macro's condition to refer to. It has a type but no value yet.
        party->Params().Add("Owner", ftInteger);
    }

    ListBankAccs = makeDataSet<TQuery>(this, Vesk, "ListBankAccs");
    FromBankAcc = makeDataSet<TQuery>(this, Vesk, "FromBankAcc");
    // Two queries with the same SQL, because a payment order needs the accounts of two different
    // objects at once. PayOrder looks up the payer's account in FromBankAcc and the payee's in
    // ListBankAccs, each with its own :Object.
    for (TQuery* accounts : {ListBankAccs, FromBankAcc}) {
        accounts->SetSQL("SELECT * FROM ListBankAccs(:Object,:CurDate) ");
        setParamTypes(accounts, {{"Object", ftInteger}, {"CurDate", ftDateTime}});
    }

    ObjName = makeDataSet<TStoredProc>(this, Vesk, "ObjName");
    ObjName->SetStoredProcName("OBJECTNAME");
    // The parameters of the procedure are listed by hand with their directions: two go in, and
    // FULLNAME and TYPE are read back after it has run. The names have to be those of the
    // procedure.
    ObjName->Params().Add("OBJECT", ftInteger, TParamType::ptInput);
    ObjName->Params().Add("FLLOOKUP", ftString, TParamType::ptInput);
    ObjName->Params().Add("FULLNAME", ftString, TParamType::ptOutput);
    ObjName->Params().Add("TYPE", ftString, TParamType::ptOutput);

    OwnerChiefs = makeDataSet<TQuery>(this, Vesk, "OwnerChiefs");
    OwnerChiefs->SetSQL("SELECT Chief,MainAcc FROM Company WHERE CompID=:Owner");
    setParamTypes(OwnerChiefs, {{"Owner", ftInteger}});

    MaxNum = makeDataSet<TQuery>(this, Vesk, "MaxNum");
    // Rows can be read forward only, with no way back to an earlier one, so the result needs to be
    // taken in a single pass.
    MaxNum->SetUniDirectional(true);

    DSAccount = new TDataSource(this);
    DSAccount->setObjectName("DSAccount");
    DSAccount->SetDataSet(Account);
    // With automatic editing off, typing in a control bound to this source does not switch the
    // data set to edit mode; editing has to be started explicitly. The source for ListAcc below is
    // set the same way.
    DSAccount->SetAutoEdit(false);
    DSListAcc = new TDataSource(this);
    DSListAcc->setObjectName("DSListAcc");
    DSListAcc->SetDataSet(ListAcc);
    DSListAcc->SetAutoEdit(false);
}

// Adds the fields to the data sets that CreateDataSets has made, so it has to run after it. The
// variable ds is pointed at one set after another, and each block belongs to the assignment above
// it. A lookup field stores only a pointer to its lookup set; nothing is opened here.
void TDM1::DeclareFields() {
    TDataSet* ds = Account;
    FieldDef(ds, "ENABLED", ftString, 1).Label(" ").SetupName("Используется").Width(2);
    FieldDef(ds, "ACCOUNT", ftInteger).Label("Номер").Centered();
    FieldDef(ds, "ONLYACC", ftInteger).Hidden();
    FieldDef(ds, "NAME", ftString, 80).Required().Label("Наименование").Hidden();
    FieldDef(ds, "DIVISION", ftInteger).Required().Label("Раздел").Hidden();
    FieldDef(ds, "INOUTCOME", ftString, 1).Required().Hidden();
    FieldDef(ds, "BALTYPE", ftString, 1).Required().Hidden();
    FieldDef(ds, "BALTYPE1", ftString, 1).Hidden();
    FieldDef(ds, "INITDBBALANCE", ftFloat).Width(18).Hidden().Money();
    FieldDef(ds, "INITCRBALANCE", ftFloat).Width(18).Hidden().Money();
    FieldDef(ds, "DBBALANCE1", ftFloat).Label("Вх. сальдо (Дт)").Width(18).Money();
    FieldDef(ds, "CRBALANCE1", ftFloat).Label("Вх. сальдо (Кт)").Width(18).Money();
    FieldDef(ds, "DBBALANCE2", ftFloat).Label("Исх. сальдо (Дт)").Width(18).Money();
    FieldDef(ds, "CRBALANCE2", ftFloat).Label("Исх. сальдо (Кт)").Width(18).Money();
    FieldDef(ds, "LASTDBBALANCE", ftFloat).Label("Абс. сальдо (Дт)").Width(18).Money();
    FieldDef(ds, "LASTCRBALANCE", ftFloat).Label("Абс. сальдо (Кт)").Width(18).Money();
    FieldDef(ds, "ACCTYPE", ftString, 1).Required().Hidden();
    FieldDef(ds, "ACCTYPE1", ftString, 1).Required().Hidden();
    FieldDef(ds, "REGACC", ftInteger).Hidden();

    declareTransactions(Transact, false);
    declareTransactions(QTran, true);

    ds = Division;
    FieldDef(ds, "DIVID", ftInteger).Label("Номер").Width(3).Hidden().Left().NoSetup();
    FieldDef(ds, "TYPE", ftString, 1).Required().Label("Тип").Width(7).Centered();
    FieldDef(ds, "DIVNUMBER", ftInteger).Required().Label("Номер").Width(4).Centered();
    FieldDef(ds, "NAME", ftString, 80).Required().Label("Наименование");

    ds = Document;
    FieldDef(ds, "Signal", ftString, 1, fkCalculated).Label(" ").SetupName("Состояние").Width(2);
    FieldDef(ds, "DOCID", ftInteger).Hidden().NoSetup();
    FieldDef(ds, "TYPE", ftInteger).Required().Label("Тип").Hidden().NoSetup();
    // The user sees this name, while the stored value stays in TYPE, which is hidden and kept out
    // of the set-up dialog. A change of type is thus a change of TYPE, with the name following
    // from DocType.
    FieldDef(ds, "TypeLookup", ftString, 80, fkLookup)
        .Label("Тип")
        .Width(25)
        .LookupOf("TYPE", DocType, "DOCTID", "NAME");
    FieldDef(ds, "NUMBER", ftString, 20).Required().Label("Номер").Width(6).Centered();
    FieldDef(ds, "DOCDATE", ftDateTime).Required().Label("Дата").Width(10);
    FieldDef(ds, "AMOUNT", ftFloat).Label("Сумма").Width(15).Money();
    FieldDef(ds, "FROMOBJ", ftInteger).Label("От кого").Hidden();
    FieldDef(ds, "THROUGHOBJ", ftInteger).Label("Через кого").Hidden();
    FieldDef(ds, "TOOBJ", ftInteger).Label("Кому").Hidden();
    FieldDef(ds, "DESCRIPT", ftMemo).Label("Примечания").Hidden().NoSetup();
    FieldDef(ds, "MODULE", ftString, 1).Required().Hidden().NoSetup();

    ds = QDoc;
    FieldDef(ds, "DOCID", ftInteger);
    FieldDef(ds, "TYPE", ftInteger);
    FieldDef(ds, "TypeLookup", ftString, 80, fkLookup)
        .Label("Тип")
        .Width(20)
        .LookupOf("TYPE", DocType, "DOCTID", "NAME");
    FieldDef(ds, "NUMBER", ftString, 20).Required().Label("Номер").Width(10);
    FieldDef(ds, "DOCDATE", ftDateTime).Required().Label("Дата");
    FieldDef(ds, "AMOUNT", ftFloat).Label("Сумма").Width(18).Money();
    FieldDef(ds, "FROMOBJ", ftInteger).Label("От кого");
    FieldDef(ds, "THROUGHOBJ", ftInteger).Label("Через кого");
    FieldDef(ds, "TOOBJ", ftInteger).Label("Кому");
    FieldDef(ds, "DESCRIPT", ftMemo);
    FieldDef(ds, "MODULE", ftString, 1);

    ds = DocType;
    FieldDef(ds, "DOCTID", ftInteger).Hidden();
    FieldDef(ds, "NAME", ftString, 80).Required().Label("Наименование");
    FieldDef(ds, "REPORT", ftString, 1).Hidden();
    FieldDef(ds, "NUMCOPIES", ftInteger).Required().Hidden();
    // The column names are put together from a side and a suffix, such as FROM + ENABLED or TO +
    // DEPART. Each side gets seven fields, 21 in all. The loop variable is a QString, not a char
    // pointer, so that + joins the texts.
    for (const QString prefix : {"FROM", "THROUGH", "TO"}) {
        FieldDef(ds, prefix + "ENABLED", ftString, 1).Required().Hidden();
        FieldDef(ds, prefix + "NECESSARY", ftString, 1).Required().Hidden();
        FieldDef(ds, prefix + "CAT", ftInteger).Hidden();
        for (const char* flag : {"OWNER", "COMP", "MAN", "DEPART"}) {
            FieldDef(ds, prefix + flag, ftString, 1).Required().Hidden();
        }
    }
    FieldDef(ds, "NUMBERMASK", ftString, 20).Hidden();
    FieldDef(ds, "LASTNUMBER", ftFloat).Hidden();
    FieldDef(ds, "DEBET", ftInteger).Hidden();
    FieldDef(ds, "CREDIT", ftInteger).Hidden();
    FieldDef(ds, "ADT", ftString, 1).Hidden();

    ds = Period;
    FieldDef(ds, "PERID", ftInteger).Hidden();
    FieldDef(ds, "ONDAY", ftString, 1).Required().Label("Тип").Width(7).Centered();
    FieldDef(ds, "NAME", ftString, 80).Required().Label("Наименование").Width(35);
    FieldDef(ds, "NAME1", ftString, 80).Required().Label("Название в заголовке отчетов").Hidden();
    FieldDef(ds, "REPDATE1", ftDateTime).Required().Label("C");
    FieldDef(ds, "REPDATE2", ftDateTime).Required().Label("По");

    ds = TypeBankPay;
    FieldDef(ds, "TBPID", ftInteger).Hidden();
    FieldDef(ds, "NAME", ftString, 80).Required().Label("Наименование");
    FieldDef(ds, "ISDEFAULT", ftString, 1).Required().Hidden();

    ds = PayOrder;
    // The labels name the fields in the messages of a refused value.
    FieldDef(ds, "DOCID", ftInteger);
    FieldDef(ds, "FROMBANKACC", ftInteger).Required().Label("Счет плательщика");
    // Shows the full name of the account whose number is in FROMBANKACC. The name can be found
    // only while FromBankAcc holds that account, so the list has to be opened for the right payer
    // and date.
    FieldDef(ds, "FBAStr", ftString, 200, fkLookup)
        .Label("Счет плательщика")
        .LookupOf("FROMBANKACC", FromBankAcc, "BANKACC", "FULLNAME");
    FieldDef(ds, "TOBANKACC", ftInteger).Required().Label("Счет получателя");
    FieldDef(ds, "TBAStr", ftString, 200, fkLookup)
        .Label("Счет получателя")
        .LookupOf("TOBANKACC", ListBankAccs, "BANKACC", "FULLNAME");
    FieldDef(ds, "TYPEPAY", ftInteger).Required().Label("Вид платежа");
    FieldDef(ds, "TypePayStr", ftString, 80, fkLookup)
        .Label("Вид платежа")
        .LookupOf("TYPEPAY", TypeBankPay, "TBPID", "NAME");
    // The format pads to two digits, so a stored 1 is shown as 01; the stored number is unchanged.
    FieldDef(ds, "TYPEOPER", ftSmallint).Format("00").Label("Вид операции");
    FieldDef(ds, "DATEPAY", ftDateTime).Label("Срок платежа");
    FieldDef(ds, "QUEUEPAY", ftSmallint).Label("Очередность платежа");
    // The payment order's priority, as its card offers it.
    PayOrder->FieldByName("QUEUEPAY")->SetMinValue(1);
    // The field is found by name, so both limits have to follow its declaration above. Together
    // they accept 1 to 100, both included.
    PayOrder->FieldByName("QUEUEPAY")->SetMaxValue(100);

    // Unlike the fields of Account, none of these is required. NUMSUBACC and the text column TYPE
    // exist only in this list.
    ds = GridAcc;
    FieldDef(ds, "ENABLED", ftString, 1).Label(" ").SetupName("Используется").Width(2);
    FieldDef(ds, "ACCOUNT", ftInteger).Label("Номер").Centered();
    FieldDef(ds, "NUMSUBACC", ftInteger).Label("С/с").Width(10).Centered();
    FieldDef(ds, "NAME", ftString, 80).Label("Наименование").Hidden();
    FieldDef(ds, "ONLYACC", ftInteger).Hidden().NoSetup();
    FieldDef(ds, "DIVISION", ftInteger).Hidden().NoSetup();
    FieldDef(ds, "TYPE", ftString, 100).Hidden().NoSetup();
    FieldDef(ds, "DBBALANCE1", ftFloat).Label("Вх. сальдо Дт").Width(18).Money();
    FieldDef(ds, "CRBALANCE1", ftFloat).Label("Вх. сальдо Кт").Width(18).Money();
    FieldDef(ds, "DBBALANCE2", ftFloat).Label("Исх. сальдо Дт").Width(18).Money();
    FieldDef(ds, "CRBALANCE2", ftFloat).Label("Исх. сальдо Кт").Width(18).Money();
    FieldDef(ds, "LASTDBBALANCE", ftFloat).Label("Тек. сальдо Дт").Width(18).Money();
    FieldDef(ds, "LASTCRBALANCE", ftFloat).Label("Тек. сальдо Кт").Width(18).Money();

    ds = Objects;
    FieldDef(ds, "NAME", ftString, 200).Label("Наименование");
    FieldDef(ds, "OBJID", ftInteger).Hidden();
    FieldDef(ds, "OBJTYPE", ftString, 1).Hidden();
}
