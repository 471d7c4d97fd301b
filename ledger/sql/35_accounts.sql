/* The families of the chart of accounts, kept by the server whichever program writes. An account
   number packs the account and its sub-account part (the sizes of the first CONFIG row, the OUT*
   ones from 100000000 on). An account (sub-account part zero) belongs to itself (ONLYACC); a
   sub-account belongs to its own account, the number with the sub-account part zero. Balance
   accounts (below 100000000) stand in balance divisions, off-balance ones in off-balance
   divisions. Without a CONFIG row numbers have no format yet: then only the family links are
   checked, and the row, once added, must fit every account already there. The message file
   (errors.ini) keys on the exception names. */

CREATE EXCEPTION ACCOUNT_WRONG_DIVISION
    'Балансовый счет может входить только в балансовый раздел, а забалансовый — только в забалансовый';
CREATE EXCEPTION ACCOUNT_SUB_OF_SUB
    'Субсчет открывается к счету, а не к другому субсчету';
CREATE EXCEPTION ACCOUNT_FOREIGN_SUB
    'Субсчет может относиться только к своему счету: с тем же номером счета и без номера субсчета';
CREATE EXCEPTION ACCOUNT_NOT_OWN
    'Номер без субсчета — это сам счет: он не может относиться к другому счету';
CREATE EXCEPTION ACCOUNT_HAS_SUBACCOUNTS
    'У счета есть субсчета: он не может стать субсчетом другого счета';
CREATE EXCEPTION DIVISION_KIND_USED
    'В разделе есть счета другого вида: балансовый раздел содержит только балансовые счета, забалансовый — только забалансовые';
CREATE EXCEPTION ACCOUNT_NUMBER_USED
    'Номер счета нельзя изменить: счет используется в проводках, типах документов или других счетах. Откройте счет с новым номером';
CREATE EXCEPTION CONFIG_FORMAT_MISMATCH
    'Формат номеров не подходит к плану счетов: субсчета перестали бы относиться к своим счетам';

SET TERM ^ ;

/* 10 to the power of a sub-account size: the number's account part is the quotient by it, the
   sub-account part the remainder (no sub-account digits: 1). */
CREATE FUNCTION SUBACCOUNT_DIVISOR (SSIZE SMALLINT) RETURNS INTEGER
AS
BEGIN
    RETURN IIF(COALESCE(SSIZE, 0) <= 0, 1, CAST(POWER(10, SSIZE) AS INTEGER));
END^

/* The account N belongs to by its number: N with the sub-account part zero. Null without a
   CONFIG row. */
CREATE FUNCTION SYNTHETIC_ACCOUNT (N INTEGER) RETURNS INTEGER
AS
DECLARE SSIZE SMALLINT;
DECLARE FOUND SMALLINT = 0;
BEGIN
    SELECT FIRST 1 IIF(:N >= 100000000, OUTSUBACCSIZE, SUBACCSIZE), 1 FROM CONFIG
        ORDER BY CONFID INTO :SSIZE, :FOUND;
    IF (FOUND = 0 OR N IS NULL) THEN
        RETURN NULL;
    RETURN N - MOD(IIF(N >= 100000000, N - 100000000, N), SUBACCOUNT_DIVISOR(SSIZE));
END^

/* Checked when the number, the family or the division changes; a missing division or account
   is left to the foreign keys. */
CREATE TRIGGER ACCOUNT_RULES_BIU FOR ACCOUNT ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
DECLARE KIND VARCHAR(1);
DECLARE PARENT INTEGER;
DECLARE OWN INTEGER;
BEGIN
    IF (UPDATING AND NEW.ACCOUNT IS NOT DISTINCT FROM OLD.ACCOUNT
        AND NEW.ONLYACC IS NOT DISTINCT FROM OLD.ONLYACC
        AND NEW.DIVISION IS NOT DISTINCT FROM OLD.DIVISION) THEN
        EXIT;
    SELECT TYPE FROM DIVISION WHERE DIVID = NEW.DIVISION INTO :KIND;
    IF (KIND <> IIF(NEW.ACCOUNT >= 100000000, 'O', 'B')) THEN
        EXCEPTION ACCOUNT_WRONG_DIVISION;
    IF (NEW.ONLYACC <> NEW.ACCOUNT) THEN
    BEGIN
        SELECT ONLYACC FROM ACCOUNT WHERE ACCOUNT = NEW.ONLYACC INTO :PARENT;
        IF (PARENT <> NEW.ONLYACC) THEN
            EXCEPTION ACCOUNT_SUB_OF_SUB;
        IF (UPDATING AND EXISTS (SELECT 1 FROM ACCOUNT S
            WHERE S.ONLYACC = OLD.ACCOUNT AND S.ACCOUNT <> OLD.ACCOUNT)) THEN
            EXCEPTION ACCOUNT_HAS_SUBACCOUNTS;
    END
    OWN = SYNTHETIC_ACCOUNT(NEW.ACCOUNT);
    IF (NEW.ONLYACC <> OWN) THEN
    BEGIN
        IF (OWN = NEW.ACCOUNT) THEN
            EXCEPTION ACCOUNT_NOT_OWN;
        EXCEPTION ACCOUNT_FOREIGN_SUB;
    END
END^

/* A number in use stays as it is: the foreign keys would refuse the change with the texts of a
   deletion. */
CREATE TRIGGER ACCOUNT_NUMBER_BU FOR ACCOUNT ACTIVE BEFORE UPDATE POSITION 0
AS
BEGIN
    IF (NEW.ACCOUNT IS DISTINCT FROM OLD.ACCOUNT AND (
        EXISTS (SELECT 1 FROM TRANSACT WHERE DEBET = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM TRANSACT WHERE CREDIT = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM DOCTYPE WHERE DEBET = OLD.ACCOUNT OR CREDIT = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM ACCOUNT WHERE REGACC = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM ACCOUNT WHERE ONLYACC = OLD.ACCOUNT AND ACCOUNT <> OLD.ACCOUNT)))
    THEN
        EXCEPTION ACCOUNT_NUMBER_USED;
END^

/* A division keeps the kind of the accounts in it. */
CREATE TRIGGER DIVISION_RULES_BU FOR DIVISION ACTIVE BEFORE UPDATE POSITION 1
AS
BEGIN
    IF (NEW.TYPE IS DISTINCT FROM OLD.TYPE AND EXISTS (SELECT 1 FROM ACCOUNT A
        WHERE A.DIVISION = OLD.DIVID AND IIF(A.ACCOUNT >= 100000000, 'O', 'B') <> NEW.TYPE)) THEN
        EXCEPTION DIVISION_KIND_USED;
END^

/* A new or changed format must fit the chart as it stands. */
CREATE TRIGGER CONFIG_RULES_AIUD FOR CONFIG ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (EXISTS (SELECT 1 FROM ACCOUNT A WHERE A.ONLYACC <> SYNTHETIC_ACCOUNT(A.ACCOUNT))) THEN
        EXCEPTION CONFIG_FORMAT_MISMATCH;
END^

SET TERM ; ^
