/* The procedures the client reads its lists, balances and turnovers from.
   Balances follow 20_balances.sql: initial balance + whole months from ACC_TURN + the entries of
   the partial months at the edges, read from TRANSACT through its date or (account, date)
   indexes. Lists over the whole chart are set-based (one pass over ACC_TURN, one range scan of
   TRANSACT per edge) so that they stay fast on big ledgers; single-account figures use
   ACC_EFFECT and ACC_TURNOVER. */

CREATE EXCEPTION PROC_BAD_ARGUMENT 'Неверный параметр процедуры';

SET TERM ^ ;

/* A date as the accountant reads it: dd.mm.yyyy. */
CREATE FUNCTION DATE_TEXT (D DATE) RETURNS VARCHAR(10)
AS
BEGIN
    RETURN LPAD(EXTRACT(DAY FROM D), 2, '0') || '.' || LPAD(EXTRACT(MONTH FROM D), 2, '0') || '.'
        || LPAD(EXTRACT(YEAR FROM D), 4, '0');
END^

/* One part of an account number: padded with zeros to NDIGITS when ZEROS is '1'; zero is "0"
   and a longer value keeps all its digits. */
CREATE FUNCTION ACCOUNT_PART_TEXT (V INTEGER, NDIGITS SMALLINT, ZEROS VARCHAR(1))
RETURNS VARCHAR(20)
AS
DECLARE T VARCHAR(20);
BEGIN
    IF (V < 0) THEN
        RETURN '-' || ACCOUNT_PART_TEXT(-V, NDIGITS, ZEROS);
    T = CAST(V AS VARCHAR(20));
    IF (V > 0 AND ZEROS = '1' AND NDIGITS > CHAR_LENGTH(T)) THEN
        T = LPAD(T, NDIGITS, '0');
    RETURN T;
END^

/* The display text of account N by the first CONFIG row: account part, then the delimiter and
   the sub-account part when that is not zero. Off-balance numbers (from 100000000 on) use the
   OUT* columns. Without CONFIG the plain number; an empty delimiter joins the parts directly. */
CREATE FUNCTION ACCOUNT_TEXT (N INTEGER) RETURNS VARCHAR(40)
AS
DECLARE DELIM VARCHAR(1);
DECLARE ASIZE SMALLINT;
DECLARE SSIZE SMALLINT;
DECLARE AZEROS VARCHAR(1);
DECLARE SZEROS VARCHAR(1);
DECLARE FOUND SMALLINT = 0;
DECLARE M INTEGER;
DECLARE DIVISOR INTEGER;
DECLARE SUB INTEGER;
DECLARE T VARCHAR(40);
BEGIN
    IF (N IS NULL) THEN
        RETURN NULL;
    IF (N >= 100000000) THEN
        SELECT FIRST 1 OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO, 1
            FROM CONFIG ORDER BY CONFID INTO :DELIM, :ASIZE, :SSIZE, :AZEROS, :SZEROS, :FOUND;
    ELSE
        SELECT FIRST 1 ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, 1
            FROM CONFIG ORDER BY CONFID INTO :DELIM, :ASIZE, :SSIZE, :AZEROS, :SZEROS, :FOUND;
    IF (FOUND = 0) THEN
        RETURN CAST(N AS VARCHAR(40));
    M = IIF(N >= 100000000, N - 100000000, N);
    DIVISOR = SUBACCOUNT_DIVISOR(SSIZE);
    SUB = MOD(M, DIVISOR);
    T = ACCOUNT_PART_TEXT(M / DIVISOR, ASIZE, AZEROS);
    IF (SUB <> 0) THEN
        T = T || COALESCE(DELIM, '') || ACCOUNT_PART_TEXT(SUB, SSIZE, SZEROS);
    RETURN T;
END^

/* The account choosers' list. An empty argument (null, or '' for the texts) restricts nothing.
   PARENT X lists the accounts whose ONLYACC is X: X itself (its ONLYACC is itself) and its
   sub-accounts, the family an accountant means by "the accounts of 51"; a chooser of
   sub-accounts only passes X as EXCLUDED too. */
CREATE PROCEDURE LISTACCOUNT (
    PARENT INTEGER, EXCLUDED INTEGER, ONLYENABLED VARCHAR(1), TYPE VARCHAR(1),
    BALTYPE VARCHAR(1))
RETURNS (ACCOUNT INTEGER, FULLNAME VARCHAR(130))
AS
DECLARE NAME VARCHAR(80);
BEGIN
    IF (ONLYENABLED = '') THEN
        ONLYENABLED = NULL;
    IF (TYPE = '') THEN
        TYPE = NULL;
    IF (BALTYPE = '') THEN
        BALTYPE = NULL;
    IF (ONLYENABLED IS NOT NULL AND ONLYENABLED NOT IN ('0', '1')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Признак "только используемые счета" должен быть "0" или "1", а не "'
            || ONLYENABLED || '"';
    IF (TYPE IS NOT NULL AND TYPE NOT IN ('B', 'O')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Вид счета должен быть "B" (балансовый) или "O" (забалансовый), а не "'
            || TYPE || '"';
    IF (BALTYPE IS NOT NULL AND BALTYPE NOT IN ('A', 'P', '_')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Тип сальдо должен быть "A", "P" или "_", а не "' || BALTYPE || '"';
    FOR SELECT A.ACCOUNT, A.NAME FROM ACCOUNT A
        WHERE (:PARENT IS NULL OR A.ONLYACC = :PARENT)
            AND (:EXCLUDED IS NULL OR A.ACCOUNT <> :EXCLUDED)
            AND (COALESCE(:ONLYENABLED, '0') = '0' OR A.ENABLED = '1')
            AND (:TYPE IS NULL OR (:TYPE = 'B' AND A.ACCOUNT < 100000000)
                OR (:TYPE = 'O' AND A.ACCOUNT >= 100000000))
            AND (:BALTYPE IS NULL OR A.BALTYPE = :BALTYPE)
        ORDER BY A.ACCOUNT
        INTO :ACCOUNT, :NAME
    DO
    BEGIN
        FULLNAME = ACCOUNT_TEXT(ACCOUNT) || '. ' || NAME;
        SUSPEND;
    END
END^

/* Own figures of every account in one pass: the balance at D1 (DB1, CR1), the turnovers from D1
   to E exclusive (DBT, CRT), the balance at E (DB2, CR2) and after all entries (LASTDB, LASTCR),
   initial balances included. Whole months come from ACC_TURN; the entries of D1's month before
   D1 move from the turnover into the opening balance, those of E's month before E are added to
   the turnover and the closing balance. When D1 or E is the first of a month its edge is an
   empty range of the date index. Needs D1 <= E. */
CREATE PROCEDURE ACC_FIGURES (D1 DATE, E DATE)
RETURNS (
    ACCOUNT INTEGER, DB1 D_MONEY, CR1 D_MONEY, DBT D_MONEY, CRT D_MONEY, DB2 D_MONEY, CR2 D_MONEY,
    LASTDB D_MONEY, LASTCR D_MONEY)
AS
DECLARE M1 DATE;
DECLARE M2 DATE;
BEGIN
    M1 = MONTH_START(D1);
    M2 = MONTH_START(E);
    FOR SELECT U.ACC, SUM(U.DB1), SUM(U.CR1), SUM(U.DBT), SUM(U.CRT), SUM(U.DB2), SUM(U.CR2),
            SUM(U.LASTDB), SUM(U.LASTCR)
        FROM (
            SELECT A.ACCOUNT AS ACC,
                CAST(COALESCE(A.INITDBBALANCE, 0) AS NUMERIC(18, 4)) AS DB1,
                CAST(COALESCE(A.INITCRBALANCE, 0) AS NUMERIC(18, 4)) AS CR1,
                CAST(0 AS NUMERIC(18, 4)) AS DBT, CAST(0 AS NUMERIC(18, 4)) AS CRT,
                CAST(COALESCE(A.INITDBBALANCE, 0) AS NUMERIC(18, 4)) AS DB2,
                CAST(COALESCE(A.INITCRBALANCE, 0) AS NUMERIC(18, 4)) AS CR2,
                CAST(COALESCE(A.INITDBBALANCE, 0) AS NUMERIC(18, 4)) AS LASTDB,
                CAST(COALESCE(A.INITCRBALANCE, 0) AS NUMERIC(18, 4)) AS LASTCR
            FROM ACCOUNT A
            UNION ALL
            SELECT T.ACCOUNT, IIF(T.TMONTH < :M1, T.DB, 0), IIF(T.TMONTH < :M1, T.CR, 0),
                IIF(T.TMONTH >= :M1 AND T.TMONTH < :M2, T.DBTURN, 0),
                IIF(T.TMONTH >= :M1 AND T.TMONTH < :M2, T.CRTURN, 0),
                IIF(T.TMONTH < :M2, T.DB, 0), IIF(T.TMONTH < :M2, T.CR, 0), T.DB, T.CR
            FROM ACC_TURN T
            UNION ALL
            SELECT X.DEBET, IIF(X.DBBALTYPE = 'A', X.AMOUNT, 0), IIF(X.DBBALTYPE = 'P', -X.AMOUNT, 0),
                -X.AMOUNT, 0, 0, 0, 0, 0
            FROM TRANSACT X WHERE X.TRDATE >= :M1 AND X.TRDATE < :D1 AND X.DEBET IS NOT NULL
            UNION ALL
            SELECT X.CREDIT, IIF(X.CRBALTYPE = 'A', -X.AMOUNT, 0), IIF(X.CRBALTYPE = 'P', X.AMOUNT, 0),
                0, -X.AMOUNT, 0, 0, 0, 0
            FROM TRANSACT X WHERE X.TRDATE >= :M1 AND X.TRDATE < :D1 AND X.CREDIT IS NOT NULL
            UNION ALL
            SELECT X.DEBET, 0, 0, X.AMOUNT, 0, IIF(X.DBBALTYPE = 'A', X.AMOUNT, 0),
                IIF(X.DBBALTYPE = 'P', -X.AMOUNT, 0), 0, 0
            FROM TRANSACT X WHERE X.TRDATE >= :M2 AND X.TRDATE < :E AND X.DEBET IS NOT NULL
            UNION ALL
            SELECT X.CREDIT, 0, 0, 0, X.AMOUNT, IIF(X.CRBALTYPE = 'A', -X.AMOUNT, 0),
                IIF(X.CRBALTYPE = 'P', X.AMOUNT, 0), 0, 0
            FROM TRANSACT X WHERE X.TRDATE >= :M2 AND X.TRDATE < :E AND X.CREDIT IS NOT NULL
        ) U
        GROUP BY U.ACC
        INTO :ACCOUNT, :DB1, :CR1, :DBT, :CRT, :DB2, :CR2, :LASTDB, :LASTCR
    DO
        SUSPEND;
END^

/* The accounts grid. The six figures are those of ACCOUNT's computed columns (current period of
   the module row "S", the period figures null without one); a synthetic account with
   sub-accounts shows the totals of itself and its sub-accounts, every other row its own. TYPE is the division's kind followed by BALTYPE:
   "BA", "BP", "B_" for balance accounts, "OA" ... for off-balance ones. */
CREATE PROCEDURE LISTALLACC
RETURNS (
    ENABLED VARCHAR(1), ACCOUNT INTEGER, NUMSUBACC INTEGER, NAME VARCHAR(80), ONLYACC INTEGER,
    DIVISION INTEGER, TYPE VARCHAR(100), DBBALANCE1 NUMERIC(18, 4), CRBALANCE1 NUMERIC(18, 4),
    DBBALANCE2 NUMERIC(18, 4), CRBALANCE2 NUMERIC(18, 4), LASTDBBALANCE NUMERIC(18, 4),
    LASTCRBALANCE NUMERIC(18, 4))
AS
DECLARE FDB1 D_MONEY;
DECLARE FCR1 D_MONEY;
DECLARE FDB2 D_MONEY;
DECLARE FCR2 D_MONEY;
DECLARE FLASTDB D_MONEY;
DECLARE FLASTCR D_MONEY;
DECLARE FAMILY INTEGER;
DECLARE PERIOD_START DATE;
BEGIN
    PERIOD_START = CUR_PERIOD_DATE('1');
    FOR SELECT A.ENABLED, A.ACCOUNT, A.NAME, A.ONLYACC, A.DIVISION, DV.TYPE || A.BALTYPE,
            F.DB1, F.CR1, F.DB2, F.CR2, F.LASTDB, F.LASTCR,
            SUM(F.DB1) OVER (PARTITION BY A.ONLYACC), SUM(F.CR1) OVER (PARTITION BY A.ONLYACC),
            SUM(F.DB2) OVER (PARTITION BY A.ONLYACC), SUM(F.CR2) OVER (PARTITION BY A.ONLYACC),
            SUM(F.LASTDB) OVER (PARTITION BY A.ONLYACC),
            SUM(F.LASTCR) OVER (PARTITION BY A.ONLYACC), COUNT(*) OVER (PARTITION BY A.ONLYACC)
        FROM ACC_FIGURES(COALESCE(:PERIOD_START, CURRENT_DATE),
            COALESCE(CUR_PERIOD_DATE('2') + 1, CURRENT_DATE)) F
        JOIN ACCOUNT A ON A.ACCOUNT = F.ACCOUNT
        JOIN DIVISION DV ON DV.DIVID = A.DIVISION
        ORDER BY A.ACCOUNT
        INTO :ENABLED, :ACCOUNT, :NAME, :ONLYACC, :DIVISION, :TYPE, :DBBALANCE1, :CRBALANCE1,
            :DBBALANCE2, :CRBALANCE2, :LASTDBBALANCE, :LASTCRBALANCE, :FDB1, :FCR1, :FDB2, :FCR2,
            :FLASTDB, :FLASTCR, :FAMILY
    DO
    BEGIN
        IF (ACCOUNT = ONLYACC) THEN
            NUMSUBACC = FAMILY - 1;
        ELSE
            SELECT COUNT(*) FROM ACCOUNT S WHERE S.ONLYACC = :ACCOUNT AND S.ACCOUNT <> :ACCOUNT
                INTO :NUMSUBACC;
        IF (ACCOUNT = ONLYACC AND NUMSUBACC > 0) THEN
        BEGIN
            DBBALANCE1 = FDB1;
            CRBALANCE1 = FCR1;
            DBBALANCE2 = FDB2;
            CRBALANCE2 = FCR2;
            LASTDBBALANCE = FLASTDB;
            LASTCRBALANCE = FLASTCR;
        END
        /* Without a current period there are no period figures (as in ACCOUNT). */
        IF (PERIOD_START IS NULL) THEN
        BEGIN
            DBBALANCE1 = NULL;
            CRBALANCE1 = NULL;
            DBBALANCE2 = NULL;
            CRBALANCE2 = NULL;
        END
        SUSPEND;
    END
END^

/* Checks a date argument: within the ledger's dates (1800 to 9998, see PERIOD), from which the
   procedures may step a day or a month either way; null passes. */
CREATE FUNCTION DATE_ARGUMENT (D DATE, WHAT VARCHAR(60)) RETURNS DATE
AS
BEGIN
    IF (D < DATE '1800-01-01' OR D > DATE '9998-12-31') THEN
        EXCEPTION PROC_BAD_ARGUMENT WHAT || ': дата ' || DATE_TEXT(D)
            || ' вне допустимого диапазона дат учета (с 01.01.1800 по 31.12.9998)';
    RETURN D;
END^

/* The trial balance: every account of the kind (ACCTYPE "B" balance, "O" off-balance, empty all)
   with its own balance at DATE1, turnovers DATE1..DATE2 and balance at the day after DATE2.
   NOEMPTY 1 leaves out accounts whose six figures are all zero. */
CREATE PROCEDURE CIRCLEBALANCELIST (DATE1 DATE, DATE2 DATE, NOEMPTY INTEGER, ACCTYPE VARCHAR(1))
RETURNS (
    ACCOUNT INTEGER, ONLYACC INTEGER, DBBAL1 NUMERIC(18, 4), CRBAL1 NUMERIC(18, 4),
    DBCIRC NUMERIC(18, 4), CRCIRC NUMERIC(18, 4), DBBAL2 NUMERIC(18, 4), CRBAL2 NUMERIC(18, 4))
AS
BEGIN
    IF (DATE1 IS NULL OR DATE2 IS NULL) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Оборотная ведомость: не задано начало или конец периода';
    DATE1 = DATE_ARGUMENT(DATE1, 'Оборотная ведомость');
    DATE2 = DATE_ARGUMENT(DATE2, 'Оборотная ведомость');
    IF (DATE1 > DATE2) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Оборотная ведомость: начало периода ' || DATE_TEXT(DATE1)
            || ' позже его конца ' || DATE_TEXT(DATE2);
    IF (ACCTYPE = '') THEN
        ACCTYPE = NULL;
    IF (ACCTYPE IS NOT NULL AND ACCTYPE NOT IN ('B', 'O')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Вид счета должен быть "B" (балансовый) или "O" (забалансовый), а не "'
            || ACCTYPE || '"';
    FOR SELECT A.ACCOUNT, A.ONLYACC, F.DB1, F.CR1, F.DBT, F.CRT, F.DB2, F.CR2
        FROM ACC_FIGURES(:DATE1, :DATE2 + 1) F
        JOIN ACCOUNT A ON A.ACCOUNT = F.ACCOUNT
        WHERE (:ACCTYPE IS NULL OR (:ACCTYPE = 'B' AND A.ACCOUNT < 100000000)
                OR (:ACCTYPE = 'O' AND A.ACCOUNT >= 100000000))
            AND (COALESCE(:NOEMPTY, 0) <> 1 OR F.DB1 <> 0 OR F.CR1 <> 0 OR F.DBT <> 0
                OR F.CRT <> 0 OR F.DB2 <> 0 OR F.CR2 <> 0)
        ORDER BY A.ONLYACC, IIF(A.ACCOUNT = A.ONLYACC, 0, 1), A.ACCOUNT
        INTO :ACCOUNT, :ONLYACC, :DBBAL1, :CRBAL1, :DBCIRC, :CRCIRC, :DBBAL2, :CRBAL2
    DO
        SUSPEND;
END^

/* Checks a one-character flag: null and '' become DEFLT; anything but '0' or '1' is refused. */
CREATE FUNCTION FLAG_ARGUMENT (V VARCHAR(1), DEFLT VARCHAR(1), WHAT VARCHAR(60))
RETURNS VARCHAR(1)
AS
BEGIN
    IF (V IS NULL OR V = '') THEN
        RETURN DEFLT;
    IF (V NOT IN ('0', '1')) THEN
        EXCEPTION PROC_BAD_ARGUMENT WHAT || ' должен быть "0" или "1", а не "' || V || '"';
    RETURN V;
END^

/* The balance of an account before ONDATE (entries dated before it). SUMMARY '1' on a synthetic
   account sums it and its sub-accounts; WITHINIT '0' leaves the initial balances out (empty:
   included). An unknown account has a zero balance; no date: only the initial balance. */
CREATE PROCEDURE CALCBALANCE (ACCOUNT INTEGER, ONDATE DATE, SUMMARY VARCHAR(1), WITHINIT VARCHAR(1))
RETURNS (DBBALANCE NUMERIC(18, 4), CRBALANCE NUMERIC(18, 4))
AS
DECLARE ACC INTEGER;
DECLARE IDB D_MONEY;
DECLARE ICR D_MONEY;
DECLARE EDB D_MONEY;
DECLARE ECR D_MONEY;
DECLARE FAMILY SMALLINT = 0;
BEGIN
    SUMMARY = FLAG_ARGUMENT(SUMMARY, '0', 'Признак "с субсчетами"');
    WITHINIT = FLAG_ARGUMENT(WITHINIT, '1', 'Признак "с начальным сальдо"');
    ONDATE = DATE_ARGUMENT(ONDATE, 'Сальдо счета');
    DBBALANCE = 0;
    CRBALANCE = 0;
    IF (SUMMARY = '1') THEN
        SELECT 1 FROM ACCOUNT A WHERE A.ACCOUNT = :ACCOUNT AND A.ONLYACC = :ACCOUNT INTO :FAMILY;
    FOR SELECT A.ACCOUNT, A.INITDBBALANCE, A.INITCRBALANCE FROM ACCOUNT A
        WHERE A.ACCOUNT = :ACCOUNT AND :FAMILY = 0
        UNION ALL
        SELECT A.ACCOUNT, A.INITDBBALANCE, A.INITCRBALANCE FROM ACCOUNT A
        WHERE A.ONLYACC = :ACCOUNT AND :FAMILY = 1
        INTO :ACC, :IDB, :ICR
    DO
    BEGIN
        EXECUTE PROCEDURE ACC_EFFECTS(:ACC, :ONDATE) RETURNING_VALUES :EDB, :ECR;
        DBBALANCE = DBBALANCE + EDB;
        CRBALANCE = CRBALANCE + ECR;
        IF (WITHINIT = '1') THEN
        BEGIN
            DBBALANCE = DBBALANCE + COALESCE(IDB, 0);
            CRBALANCE = CRBALANCE + COALESCE(ICR, 0);
        END
    END
    SUSPEND;
END^

/* Debit (SIDE 'A') or credit ('P') turnover D1..D2 inclusive of an account, with SUMMARY '1' of a
   synthetic account and its sub-accounts. CORRACCOUNT keeps only the entries whose other side is
   that account, or one of its sub-accounts when it is synthetic ("against 60" means 60 and its
   sub-accounts). CODE 'A' or 'P' keeps only the entries with that balance-change code on the
   analysed side; '_' or empty keeps all. RESERVED is passed by the client and not used.
   The plans are fixed: on a ledger whose index statistics were never computed the optimizer
   would otherwise walk the date index through every account's entries. */
CREATE PROCEDURE CALCCIRCLE (
    ACCOUNT INTEGER, CORRACCOUNT INTEGER, D1 DATE, D2 DATE, SIDE VARCHAR(1), CODE VARCHAR(1),
    SUMMARY VARCHAR(1), RESERVED VARCHAR(10))
RETURNS (CIRCLE NUMERIC(18, 4))
AS
DECLARE ACC INTEGER;
DECLARE FAMILY SMALLINT = 0;
DECLARE CORRFAMILY SMALLINT = 0;
DECLARE S D_MONEY;
BEGIN
    IF (SIDE IS NULL OR SIDE NOT IN ('A', 'P')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Сторона оборота должна быть "A" (дебет) или "P" (кредит), а не "'
            || COALESCE(SIDE, '') || '"';
    IF (CODE = '' OR CODE = '_') THEN
        CODE = NULL;
    IF (CODE IS NOT NULL AND CODE NOT IN ('A', 'P')) THEN
        EXCEPTION PROC_BAD_ARGUMENT 'Код изменения сальдо должен быть "A", "P" или "_", а не "'
            || CODE || '"';
    SUMMARY = FLAG_ARGUMENT(SUMMARY, '0', 'Признак "с субсчетами"');
    D1 = DATE_ARGUMENT(D1, 'Оборот счета');
    D2 = DATE_ARGUMENT(D2, 'Оборот счета');
    CIRCLE = 0;
    IF (D1 IS NULL OR D2 IS NULL OR D1 > D2) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    IF (SUMMARY = '1') THEN
        SELECT 1 FROM ACCOUNT A WHERE A.ACCOUNT = :ACCOUNT AND A.ONLYACC = :ACCOUNT INTO :FAMILY;
    IF (CORRACCOUNT IS NOT NULL) THEN
        SELECT 1 FROM ACCOUNT A WHERE A.ACCOUNT = :CORRACCOUNT AND A.ONLYACC = :CORRACCOUNT
            INTO :CORRFAMILY;
    FOR SELECT A.ACCOUNT FROM ACCOUNT A WHERE A.ACCOUNT = :ACCOUNT AND :FAMILY = 0
        UNION ALL
        SELECT A.ACCOUNT FROM ACCOUNT A WHERE A.ONLYACC = :ACCOUNT AND :FAMILY = 1
        INTO :ACC
    DO
    BEGIN
        S = 0;
        IF (CORRACCOUNT IS NULL AND CODE IS NULL) THEN
            S = ACC_TURNOVER(ACC, D1, D2, IIF(SIDE = 'A', 'D', 'C'));
        ELSE IF (SIDE = 'A') THEN
            SELECT SUM(T.AMOUNT) FROM TRANSACT T
                WHERE T.DEBET = :ACC AND T.TRDATE >= :D1 AND T.TRDATE <= :D2
                    AND (:CODE IS NULL OR T.DBBALTYPE = :CODE)
                    AND (:CORRACCOUNT IS NULL OR T.CREDIT = :CORRACCOUNT
                        OR (:CORRFAMILY = 1 AND EXISTS (SELECT 1 FROM ACCOUNT C
                            WHERE C.ACCOUNT = T.CREDIT AND C.ONLYACC = :CORRACCOUNT)))
                PLAN (T INDEX (IX_TRANSACT_DEBET_DATE))
                INTO :S;
        ELSE
            SELECT SUM(T.AMOUNT) FROM TRANSACT T
                WHERE T.CREDIT = :ACC AND T.TRDATE >= :D1 AND T.TRDATE <= :D2
                    AND (:CODE IS NULL OR T.CRBALTYPE = :CODE)
                    AND (:CORRACCOUNT IS NULL OR T.DEBET = :CORRACCOUNT
                        OR (:CORRFAMILY = 1 AND EXISTS (SELECT 1 FROM ACCOUNT C
                            WHERE C.ACCOUNT = T.DEBET AND C.ONLYACC = :CORRACCOUNT)))
                PLAN (T INDEX (IX_TRANSACT_CREDIT_DATE))
                INTO :S;
        CIRCLE = CIRCLE + COALESCE(S, 0);
    END
    SUSPEND;
END^

/* Parties for the party lists: ISCOMPANY, ISMAN, ISDEPART '1' include companies, persons and
   departments, '0' leaves them out; GRP (the client's "Group", passed by position) restricts to
   one object group. An empty argument restricts nothing. */
CREATE PROCEDURE LISTOBJECTS (ISCOMPANY VARCHAR(1), ISMAN VARCHAR(1), ISDEPART VARCHAR(1), GRP INTEGER)
RETURNS (NAME VARCHAR(200), OBJID INTEGER, OBJTYPE VARCHAR(1))
AS
BEGIN
    ISCOMPANY = FLAG_ARGUMENT(ISCOMPANY, '1', 'Признак "организации"');
    ISMAN = FLAG_ARGUMENT(ISMAN, '1', 'Признак "физические лица"');
    ISDEPART = FLAG_ARGUMENT(ISDEPART, '1', 'Признак "подразделения"');
    FOR SELECT O.NAME, O.OBJID, O.OBJTYPE FROM OBJECTS O
        WHERE ((:ISCOMPANY = '1' AND O.OBJTYPE = 'C') OR (:ISMAN = '1' AND O.OBJTYPE = 'M')
                OR (:ISDEPART = '1' AND O.OBJTYPE = 'D'))
            AND (:GRP IS NULL OR EXISTS (SELECT 1 FROM OBJGROUPITEM G
                WHERE G.GRPID = :GRP AND G.OBJID = O.OBJID))
        ORDER BY O.NAME, O.OBJID
        INTO :NAME, :OBJID, :OBJTYPE
    DO
        SUSPEND;
END^

/* Bank accounts of a party valid at CURDATE (all of them without a date), shown as
   "number, bank, city" (no city: "number, bank"). */
CREATE PROCEDURE LISTBANKACCS (OBJECT INTEGER, CURDATE DATE)
RETURNS (BANKACC INTEGER, FULLNAME VARCHAR(200))
AS
BEGIN
    FOR SELECT BA.BANKACC, SUBSTRING(BA.ACCNUMBER || ', ' || B.NAME
                || IIF(COALESCE(TRIM(B.CITY), '') = '', '', ', ' || TRIM(B.CITY)) FROM 1 FOR 200)
        FROM BANKACC BA
        JOIN BANK B ON B.BANKID = BA.BANKID
        WHERE BA.OBJID = :OBJECT
            AND (:CURDATE IS NULL OR ((BA.DATEFROM IS NULL OR BA.DATEFROM <= :CURDATE)
                AND (BA.DATETO IS NULL OR BA.DATETO >= :CURDATE)))
        ORDER BY BA.ACCNUMBER, BA.BANKACC
        INTO :BANKACC, :FULLNAME
    DO
        SUSPEND;
END^

/* A party's full name (executed): a company's full name, a person's "last first middle", a
   department's name, followed with FLLOOKUP '1' by ", " and the short name of its company.
   Whatever is missing falls back to OBJECTS.NAME; no such party: '' and ''. */
CREATE PROCEDURE OBJECTNAME (OBJECT INTEGER, FLLOOKUP VARCHAR(1))
RETURNS (FULLNAME VARCHAR(250), TYPE VARCHAR(1))
AS
DECLARE NAME VARCHAR(200);
DECLARE T VARCHAR(250);
DECLARE LASTNAME VARCHAR(60);
DECLARE FIRSTNAME VARCHAR(60);
DECLARE MIDDLENAME VARCHAR(60);
BEGIN
    FULLNAME = '';
    TYPE = '';
    SELECT O.OBJTYPE, O.NAME FROM OBJECTS O WHERE O.OBJID = :OBJECT INTO :TYPE, :NAME;
    IF (TYPE = '') THEN
        EXIT;
    FULLNAME = NAME;
    T = NULL;
    IF (TYPE = 'C') THEN
        SELECT TRIM(C.FULLNAME) FROM COMPANY C WHERE C.COMPID = :OBJECT INTO :T;
    ELSE IF (TYPE = 'M') THEN
    BEGIN
        SELECT TRIM(P.LASTNAME), TRIM(P.FIRSTNAME), TRIM(P.MIDDLENAME) FROM PERSON P
            WHERE P.MANID = :OBJECT INTO :LASTNAME, :FIRSTNAME, :MIDDLENAME;
        T = TRIM(COALESCE(LASTNAME, '') || IIF(COALESCE(FIRSTNAME, '') = '', '', ' ' || FIRSTNAME)
            || IIF(COALESCE(MIDDLENAME, '') = '', '', ' ' || MIDDLENAME));
    END
    ELSE IF (TYPE = 'D' AND FLLOOKUP = '1') THEN
    BEGIN
        SELECT O.NAME FROM DEPARTMENT D JOIN OBJECTS O ON O.OBJID = D.COMPID
            WHERE D.DEPID = :OBJECT INTO :T;
        IF (COALESCE(T, '') <> '') THEN
            T = SUBSTRING(NAME || ', ' || T FROM 1 FOR 250);
    END
    IF (COALESCE(T, '') <> '') THEN
        FULLNAME = T;
END^

/* A party's payment details for a payment order (executed): tax number (null when none or not a
   number), full name, and the given bank account with its bank. Bank fields stay empty without
   a bank account or when the account is not this party's. */
CREATE PROCEDURE COMPANYPAYINFO (OBJECT INTEGER, BANKACC INTEGER)
RETURNS (
    INN DOUBLE PRECISION, FULLNAME VARCHAR(250), ACCOUNT VARCHAR(20), BANKNAME VARCHAR(200),
    BANKCITY VARCHAR(80), BIK INTEGER, BANKACCOUNT VARCHAR(20))
AS
DECLARE KIND VARCHAR(1);
DECLARE T VARCHAR(12);
DECLARE B VARCHAR(9);
BEGIN
    INN = NULL;
    ACCOUNT = '';
    BANKNAME = '';
    BANKCITY = '';
    BIK = NULL;
    BANKACCOUNT = '';
    EXECUTE PROCEDURE OBJECTNAME(:OBJECT, '0') RETURNING_VALUES :FULLNAME, :KIND;
    T = NULL;
    IF (KIND = 'C') THEN
        SELECT TRIM(C.INN) FROM COMPANY C WHERE C.COMPID = :OBJECT INTO :T;
    ELSE IF (KIND = 'M') THEN
        SELECT TRIM(P.INN) FROM PERSON P WHERE P.MANID = :OBJECT INTO :T;
    IF (T SIMILAR TO '[0-9]+') THEN
        INN = CAST(T AS DOUBLE PRECISION);
    B = NULL;
    SELECT BA.ACCNUMBER, BK.NAME, COALESCE(BK.CITY, ''), BK.BIK, COALESCE(BK.CORRACC, '')
        FROM BANKACC BA JOIN BANK BK ON BK.BANKID = BA.BANKID
        WHERE BA.BANKACC = :BANKACC AND BA.OBJID = :OBJECT
        INTO :ACCOUNT, :BANKNAME, :BANKCITY, :B, :BANKACCOUNT;
    IF (B SIMILAR TO '[0-9]+') THEN
        BIK = CAST(B AS INTEGER);
END^

SET TERM ; ^
