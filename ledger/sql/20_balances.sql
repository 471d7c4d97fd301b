/* Balances without hot rows. Every change of a transaction appends its effects to ACC_TURN, one
   row per account side: what it adds to the account's debit balance (DB) and credit balance (CR)
   and to its debit and credit turnovers, filed under the first day of the entry's month. Rows are
   only ever inserted by postings, so workstations posting to the same account never wait for
   each other. Every 128th posting folds the account-months and documents posted to since the
   last such pass into one row each, in a short transaction of its own that leaves a group to
   another fold at it (FOLD_FRESH); COMPACT_TURNOVERS folds them all.
   A balance at a date is the initial balance plus the months before that date's month plus
   that month's entries before the date (or the months up to that month minus the month's entries
   from the date on, when that reads fewer), read from TRANSACT through its (account, date)
   indexes. The six balance columns of ACCOUNT are computed from these when read. The reads of
   TRANSACT name their (account, date) index: left alone, the optimizer walks the date index. */

CREATE TABLE ACC_TURN (
    ACCOUNT INTEGER NOT NULL,
    TMONTH DATE NOT NULL,
    DB D_MONEY NOT NULL,
    CR D_MONEY NOT NULL,
    DBTURN D_MONEY NOT NULL,
    CRTURN D_MONEY NOT NULL
);
CREATE INDEX IX_ACC_TURN ON ACC_TURN (ACCOUNT, TMONTH);

/* Document amounts the same way: every change of a transaction appends what it adds to its
   document's amount (FACTOR * AMOUNT), and DOCUMENT.AMOUNT is computed from these rows, so that
   postings to one document never update its row and never wait for each other. */
CREATE TABLE DOC_TURN (
    DOCUMENT INTEGER NOT NULL,
    AMOUNT D_MONEY NOT NULL
);
CREATE INDEX IX_DOC_TURN ON DOC_TURN (DOCUMENT);

/* The account-months and documents posted to since the last folding pass (FOLD_FRESH). */
CREATE TABLE FRESH_TURN (
    ACCOUNT INTEGER NOT NULL,
    TMONTH DATE NOT NULL
);
CREATE TABLE FRESH_DOC (
    DOCUMENT INTEGER NOT NULL
);
CREATE GENERATOR GEN_FOLD_TICK;

/* When the turnover rows were last compacted as a whole. */
CREATE TABLE TURN_COMPACTION (
    ID INTEGER NOT NULL,
    LASTRUN TIMESTAMP,
    CONSTRAINT PK_TURN_COMPACTION PRIMARY KEY (ID)
);
INSERT INTO TURN_COMPACTION (ID) VALUES (1);

/* The ledger's capacity. Sums are exact NUMERIC(18, 4): at most 922 337 203 685 477 either way.
   GEN_LEDGER_LOAD holds, in whole roubles rounded up, at least the sum of the absolute values of
   every turnover and document-amount row and of every initial balance; postings, changes and
   higher initial balances that would take it beyond 200 000 000 000 000 are refused
   (E_LEDGER_FULL), deletions are counted but never refused. Then every sum the ledger computes,
   in any order and with the rows that take back deleted or changed transactions, stays within
   three times that bound: a row of a deletion takes back a row that was counted. A generator is
   neither locked nor rolled back: postings never wait on it, and a posting rolled back leaves its
   share counted, which only makes the bound safer. Folding rows lowers it by what it saved. */
CREATE GENERATOR GEN_LEDGER_LOAD;
CREATE EXCEPTION E_LEDGER_FULL
    'Учет достиг предельного объема оборотов: 200 000 000 000 000 руб. по всем счетам';
CREATE EXCEPTION E_REBUILD_ISOLATION
    'Пересчет оборотов выполняется только в транзакции с уровнем изоляции SNAPSHOT';

SET TERM ^ ;

CREATE FUNCTION MONTH_START (D DATE) RETURNS DATE
AS
BEGIN
    RETURN D - EXTRACT(DAY FROM D) + 1;
END^

CREATE FUNCTION NEXT_MONTH (D DATE) RETURNS DATE
AS
BEGIN
    RETURN DATEADD(1 MONTH TO D - EXTRACT(DAY FROM D) + 1);
END^

/* First ('1') or last ('2') day of the current period: the PERIOD of the module row "S"; null
   when there is none. In a SNAPSHOT transaction the period cannot change but by the transaction
   itself, so it is read once per transaction (the triggers on MODULE and PERIOD forget it). */
CREATE FUNCTION CUR_PERIOD_DATE (WHICH CHAR(1)) RETURNS DATE
AS
DECLARE D1 DATE;
DECLARE D2 DATE;
DECLARE CACHED VARCHAR(30);
BEGIN
    IF (RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') <> 'READ COMMITTED') THEN
    BEGIN
        CACHED = RDB$GET_CONTEXT('USER_TRANSACTION', 'VESK_PERIOD');
        IF (CACHED = '-') THEN
            RETURN NULL;
        IF (CACHED IS NOT NULL) THEN
            RETURN CAST(IIF(WHICH = '1', LEFT(CACHED, 10), RIGHT(CACHED, 10)) AS DATE);
    END
    SELECT P.REPDATE1, P.REPDATE2 FROM MODULE M JOIN PERIOD P ON P.PERID = M.PERIOD
        WHERE M.MODID = 'S' INTO :D1, :D2;
    IF (RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') <> 'READ COMMITTED') THEN
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_PERIOD',
            IIF(D1 IS NULL, '-', CAST(D1 AS VARCHAR(10)) || ' ' || CAST(D2 AS VARCHAR(10))));
    RETURN IIF(WHICH = '1', D1, D2);
END^

/* Effect of the entries of ACC dated from D1 (inclusive) to D2 (exclusive) on its debit
   (SIDE 'D') or credit ('C') balance, read from TRANSACT. */
CREATE FUNCTION ENTRY_EFFECT (ACC INTEGER, D1 DATE, D2 DATE, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE S D_MONEY;
DECLARE P D_MONEY;
BEGIN
    IF (D1 >= D2) THEN
        RETURN 0;
    IF (SIDE = 'D') THEN
    BEGIN
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE DEBET = :ACC AND TRDATE >= :D1 AND TRDATE < :D2 AND DBBALTYPE = 'A'
            PLAN (TRANSACT INDEX (IX_TRANSACT_DEBET_DATE)) INTO :S;
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE CREDIT = :ACC AND TRDATE >= :D1 AND TRDATE < :D2 AND CRBALTYPE = 'A'
            PLAN (TRANSACT INDEX (IX_TRANSACT_CREDIT_DATE)) INTO :P;
    END
    ELSE
    BEGIN
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE CREDIT = :ACC AND TRDATE >= :D1 AND TRDATE < :D2 AND CRBALTYPE = 'P'
            PLAN (TRANSACT INDEX (IX_TRANSACT_CREDIT_DATE)) INTO :S;
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE DEBET = :ACC AND TRDATE >= :D1 AND TRDATE < :D2 AND DBBALTYPE = 'P'
            PLAN (TRANSACT INDEX (IX_TRANSACT_DEBET_DATE)) INTO :P;
    END
    RETURN COALESCE(S, 0) - COALESCE(P, 0);
END^

/* Debit ('D') or credit ('C') amounts of ACC dated from D1 (inclusive) to D2 (exclusive). */
CREATE FUNCTION ENTRY_TURNOVER (ACC INTEGER, D1 DATE, D2 DATE, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE S D_MONEY;
BEGIN
    IF (D1 >= D2) THEN
        RETURN 0;
    IF (SIDE = 'D') THEN
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE DEBET = :ACC AND TRDATE >= :D1 AND TRDATE < :D2
            PLAN (TRANSACT INDEX (IX_TRANSACT_DEBET_DATE)) INTO :S;
    ELSE
        SELECT SUM(AMOUNT) FROM TRANSACT
            WHERE CREDIT = :ACC AND TRDATE >= :D1 AND TRDATE < :D2
            PLAN (TRANSACT INDEX (IX_TRANSACT_CREDIT_DATE)) INTO :S;
    RETURN COALESCE(S, 0);
END^

/* Effects of the entries of ACC dated from D1 (inclusive) to D2 (exclusive) on its debit (DB)
   and credit (CR) balance: one range read of each (account, date) index. */
CREATE PROCEDURE ENTRY_EFFECTS (ACC INTEGER, D1 DATE, D2 DATE)
RETURNS (DB D_MONEY, CR D_MONEY)
AS
DECLARE DA D_MONEY;
DECLARE DP D_MONEY;
DECLARE CA D_MONEY;
DECLARE CP D_MONEY;
BEGIN
    DB = 0;
    CR = 0;
    IF (D1 >= D2) THEN
        EXIT;
    SELECT SUM(IIF(DBBALTYPE = 'A', AMOUNT, 0)), SUM(IIF(DBBALTYPE = 'P', AMOUNT, 0))
        FROM TRANSACT WHERE DEBET = :ACC AND TRDATE >= :D1 AND TRDATE < :D2
        PLAN (TRANSACT INDEX (IX_TRANSACT_DEBET_DATE)) INTO :DA, :DP;
    SELECT SUM(IIF(CRBALTYPE = 'A', AMOUNT, 0)), SUM(IIF(CRBALTYPE = 'P', AMOUNT, 0))
        FROM TRANSACT WHERE CREDIT = :ACC AND TRDATE >= :D1 AND TRDATE < :D2
        PLAN (TRANSACT INDEX (IX_TRANSACT_CREDIT_DATE)) INTO :CA, :CP;
    DB = COALESCE(DA, 0) - COALESCE(CA, 0);
    CR = COALESCE(CP, 0) - COALESCE(DP, 0);
END^

/* Effect on the debit (DB) and credit (CR) balance of ACC of its entries dated before D, given
   the sums of its turnover rows of the months before D's month (BD, BC) and of the months up to
   and including it (AD, AC): the entries of D's month are read from whichever end of the month
   is nearer. */
CREATE PROCEDURE EDGE_EFFECTS (
    ACC INTEGER, D DATE, BD D_MONEY, BC D_MONEY, AD D_MONEY, AC D_MONEY)
RETURNS (DB D_MONEY, CR D_MONEY)
AS
DECLARE M DATE;
DECLARE N DATE;
DECLARE EDB D_MONEY;
DECLARE ECR D_MONEY;
BEGIN
    M = MONTH_START(D);
    N = NEXT_MONTH(D);
    IF (D - M <= N - D) THEN
    BEGIN
        EXECUTE PROCEDURE ENTRY_EFFECTS(:ACC, :M, :D) RETURNING_VALUES :EDB, :ECR;
        DB = BD + EDB;
        CR = BC + ECR;
    END
    ELSE
    BEGIN
        EXECUTE PROCEDURE ENTRY_EFFECTS(:ACC, :D, :N) RETURNING_VALUES :EDB, :ECR;
        DB = AD - EDB;
        CR = AC - ECR;
    END
END^

/* Effect on the debit (DB) and credit (CR) balance of ACC of all its entries dated before D,
   initial balance left out. No date: nothing lies before it. */
CREATE PROCEDURE ACC_EFFECTS (ACC INTEGER, D DATE)
RETURNS (DB D_MONEY, CR D_MONEY)
AS
DECLARE M DATE;
DECLARE N DATE;
DECLARE BD D_MONEY;
DECLARE BC D_MONEY;
DECLARE AD D_MONEY;
DECLARE AC D_MONEY;
BEGIN
    DB = 0;
    CR = 0;
    IF (D IS NULL) THEN
        EXIT;
    M = MONTH_START(D);
    N = NEXT_MONTH(D);
    SELECT COALESCE(SUM(IIF(TMONTH < :M, DB, 0)), 0), COALESCE(SUM(IIF(TMONTH < :M, CR, 0)), 0),
            COALESCE(SUM(DB), 0), COALESCE(SUM(CR), 0)
        FROM ACC_TURN WHERE ACCOUNT = :ACC AND TMONTH < :N INTO :BD, :BC, :AD, :AC;
    EXECUTE PROCEDURE EDGE_EFFECTS(:ACC, :D, :BD, :BC, :AD, :AC) RETURNING_VALUES :DB, :CR;
END^

/* One side of ACC_EFFECTS: 'D' debit, 'C' credit. */
CREATE FUNCTION ACC_EFFECT (ACC INTEGER, D DATE, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE DB D_MONEY;
DECLARE CR D_MONEY;
BEGIN
    EXECUTE PROCEDURE ACC_EFFECTS(:ACC, :D) RETURNING_VALUES :DB, :CR;
    RETURN IIF(SIDE = 'D', DB, CR);
END^

/* Debit ('D') or credit ('C') turnover of ACC from D1 to D2, both inclusive. */
CREATE FUNCTION ACC_TURNOVER (ACC INTEGER, D1 DATE, D2 DATE, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE E DATE;
DECLARE F1 DATE;
DECLARE F2 DATE;
DECLARE S D_MONEY;
BEGIN
    IF (D1 IS NULL OR D2 IS NULL OR D1 > D2) THEN
        RETURN 0;
    E = D2 + 1;
    /* Whole months F1 <= month < F2 come from ACC_TURN, the edges from TRANSACT. */
    F1 = IIF(D1 = MONTH_START(D1), D1, NEXT_MONTH(D1));
    F2 = MONTH_START(E);
    IF (F1 >= F2) THEN
        RETURN ENTRY_TURNOVER(ACC, D1, E, SIDE);
    SELECT SUM(IIF(:SIDE = 'D', DBTURN, CRTURN)) FROM ACC_TURN
        WHERE ACCOUNT = :ACC AND TMONTH >= :F1 AND TMONTH < :F2 INTO :S;
    RETURN COALESCE(S, 0) + ENTRY_TURNOVER(ACC, D1, F1, SIDE) + ENTRY_TURNOVER(ACC, F2, E, SIDE);
END^

/* The six balance figures of ACCOUNT for one account (WHICH 1..6: DBBALANCE1, CRBALANCE1,
   DBBALANCE2, CRBALANCE2, LASTDBBALANCE, LASTCRBALANCE), initial balances included: the period
   figures at the first day of the current period and the day after its last, null without a
   current period. All six come from one read of the account's turnover rows; a row of ACCOUNT
   asks six times, so in a SNAPSHOT transaction (nothing changes but by the transaction itself,
   and every change of figures it makes counts in VESK_CHANGES) the six are kept for the last
   account asked. */
CREATE FUNCTION ACC_FIGURE (ACC INTEGER, IDB D_MONEY, ICR D_MONEY, WHICH SMALLINT)
RETURNS D_MONEY
AS
DECLARE KEEP SMALLINT;
DECLARE K VARCHAR(60);
DECLARE D1 DATE;
DECLARE E DATE;
DECLARE M1 DATE;
DECLARE N1 DATE;
DECLARE M2 DATE;
DECLARE N2 DATE;
DECLARE B1D D_MONEY;
DECLARE B1C D_MONEY;
DECLARE A1D D_MONEY;
DECLARE A1C D_MONEY;
DECLARE B2D D_MONEY;
DECLARE B2C D_MONEY;
DECLARE A2D D_MONEY;
DECLARE A2C D_MONEY;
DECLARE LD D_MONEY;
DECLARE LC D_MONEY;
DECLARE F1 D_MONEY;
DECLARE F2 D_MONEY;
DECLARE F3 D_MONEY;
DECLARE F4 D_MONEY;
BEGIN
    KEEP = IIF(RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') = 'READ COMMITTED', 0, 1);
    IF (KEEP = 1) THEN
    BEGIN
        K = ACC || ' ' || COALESCE(IDB, 0) || ' ' || COALESCE(ICR, 0) || ' '
            || COALESCE(RDB$GET_CONTEXT('USER_TRANSACTION', 'VESK_CHANGES'), '0');
        IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURES') = K) THEN
            RETURN CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE' || WHICH) AS D_MONEY);
    END
    D1 = CUR_PERIOD_DATE('1');
    E = CUR_PERIOD_DATE('2') + 1;
    M1 = MONTH_START(D1);
    N1 = NEXT_MONTH(D1);
    M2 = MONTH_START(E);
    N2 = NEXT_MONTH(E);
    SELECT COALESCE(SUM(IIF(TMONTH < :M1, DB, 0)), 0), COALESCE(SUM(IIF(TMONTH < :M1, CR, 0)), 0),
            COALESCE(SUM(IIF(TMONTH < :N1, DB, 0)), 0), COALESCE(SUM(IIF(TMONTH < :N1, CR, 0)), 0),
            COALESCE(SUM(IIF(TMONTH < :M2, DB, 0)), 0), COALESCE(SUM(IIF(TMONTH < :M2, CR, 0)), 0),
            COALESCE(SUM(IIF(TMONTH < :N2, DB, 0)), 0), COALESCE(SUM(IIF(TMONTH < :N2, CR, 0)), 0),
            COALESCE(SUM(DB), 0), COALESCE(SUM(CR), 0)
        FROM ACC_TURN WHERE ACCOUNT = :ACC
        INTO :B1D, :B1C, :A1D, :A1C, :B2D, :B2C, :A2D, :A2C, :LD, :LC;
    IF (D1 IS NOT NULL) THEN
    BEGIN
        EXECUTE PROCEDURE EDGE_EFFECTS(:ACC, :D1, :B1D, :B1C, :A1D, :A1C)
            RETURNING_VALUES :F1, :F2;
        EXECUTE PROCEDURE EDGE_EFFECTS(:ACC, :E, :B2D, :B2C, :A2D, :A2C)
            RETURNING_VALUES :F3, :F4;
        F1 = F1 + COALESCE(IDB, 0);
        F2 = F2 + COALESCE(ICR, 0);
        F3 = F3 + COALESCE(IDB, 0);
        F4 = F4 + COALESCE(ICR, 0);
    END
    LD = LD + COALESCE(IDB, 0);
    LC = LC + COALESCE(ICR, 0);
    IF (KEEP = 1) THEN
    BEGIN
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE1', F1);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE2', F2);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE3', F3);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE4', F4);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE5', LD);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURE6', LC);
        RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_FIGURES', K);
    END
    RETURN DECODE(WHICH, 1, F1, 2, F2, 3, F3, 4, F4, 5, LD, LC);
END^

/* Marks a change of figures made by this transaction (kept figures are then read anew). */
CREATE PROCEDURE FIGURES_CHANGED
AS
BEGIN
    RDB$SET_CONTEXT('USER_TRANSACTION', 'VESK_CHANGES',
        COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'VESK_CHANGES') AS BIGINT), 0) + 1);
END^

/* Counts LOAD more roubles against the ledger's capacity (see GEN_LEDGER_LOAD). GUARDED 1 refuses
   what would take it beyond the capacity, and counts nothing then. */
CREATE PROCEDURE LEDGER_LOAD (LOAD BIGINT, GUARDED SMALLINT)
AS
DECLARE N BIGINT;
BEGIN
    IF (LOAD IS NULL OR LOAD <= 0) THEN
        EXIT;
    N = GEN_ID(GEN_LEDGER_LOAD, LOAD);
    IF (GUARDED = 1 AND N > 200000000000000) THEN
    BEGIN
        N = GEN_ID(GEN_LEDGER_LOAD, -LOAD);
        EXCEPTION E_LEDGER_FULL;
    END
END^

/* Replaces the turnover rows of one account and month that this transaction sees by their sum,
   row by row through its cursor, so that rows committed meanwhile stay as they are. Returns the
   rows saved and the capacity they held (roubles). The callers below run it in short
   autonomous transactions. */
CREATE PROCEDURE FOLD_ACC_ROWS (ACC INTEGER, MON DATE)
RETURNS (FOLDED INTEGER, GROSS BIGINT)
AS
DECLARE N INTEGER = 0;
DECLARE XDB D_MONEY;
DECLARE XCR D_MONEY;
DECLARE XDT D_MONEY;
DECLARE XCT D_MONEY;
DECLARE SDB D_MONEY = 0;
DECLARE SCR D_MONEY = 0;
DECLARE SDT D_MONEY = 0;
DECLARE SCT D_MONEY = 0;
BEGIN
    GROSS = 0;
    FOR SELECT DB, CR, DBTURN, CRTURN FROM ACC_TURN WHERE ACCOUNT = :ACC AND TMONTH = :MON
        INTO :XDB, :XCR, :XDT, :XCT AS CURSOR C
    DO
    BEGIN
        DELETE FROM ACC_TURN WHERE CURRENT OF C;
        N = N + 1;
        SDB = SDB + XDB;
        SCR = SCR + XCR;
        SDT = SDT + XDT;
        SCT = SCT + XCT;
        GROSS = GROSS + CEILING(ABS(XDT) + ABS(XCT));
    END
    IF (N > 0) THEN
        INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN)
            VALUES (:ACC, :MON, :SDB, :SCR, :SDT, :SCT);
    FOLDED = MAXVALUE(N - 1, 0);
    GROSS = GROSS - CEILING(ABS(SDT) + ABS(SCT));
END^

/* The same for the amount rows of one document (a zero sum leaves no row). */
CREATE PROCEDURE FOLD_DOC_ROWS (DOC INTEGER)
RETURNS (FOLDED INTEGER, GROSS BIGINT)
AS
DECLARE N INTEGER = 0;
DECLARE X D_MONEY;
DECLARE S D_MONEY = 0;
BEGIN
    GROSS = 0;
    FOR SELECT AMOUNT FROM DOC_TURN WHERE DOCUMENT = :DOC INTO :X AS CURSOR C
    DO
    BEGIN
        DELETE FROM DOC_TURN WHERE CURRENT OF C;
        N = N + 1;
        S = S + X;
        GROSS = GROSS + CEILING(ABS(X));
    END
    IF (S <> 0) THEN
        INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (:DOC, :S);
    FOLDED = IIF(S = 0, N, N - 1);
    GROSS = GROSS - CEILING(ABS(S));
END^

/* One account-month (ACC given) or one document folded in an autonomous transaction. When
   another fold of the same rows is under way it gives up (only that conflict is swallowed):
   that one does the work. Any other failure reaches the caller, so that maintenance never
   reports a fold that did not happen. Committed, the capacity it saved is free again. */
CREATE PROCEDURE FOLD_ONE (ACC INTEGER, MON DATE, DOC INTEGER)
RETURNS (FOLDED INTEGER)
AS
DECLARE GROSS BIGINT = 0;
BEGIN
    FOLDED = 0;
    BEGIN
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
            IF (ACC IS NOT NULL) THEN
                EXECUTE PROCEDURE FOLD_ACC_ROWS(:ACC, :MON) RETURNING_VALUES :FOLDED, :GROSS;
            ELSE
                EXECUTE PROCEDURE FOLD_DOC_ROWS(:DOC) RETURNING_VALUES :FOLDED, :GROSS;
        END
        WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, GDSCODE DEADLOCK,
             GDSCODE LOCK_TIMEOUT DO
        BEGIN
            FOLDED = 0;
            GROSS = 0;
        END
    END
    IF (GROSS > 0) THEN
        GROSS = GEN_ID(GEN_LEDGER_LOAD, -GROSS);
END^

/* Folds the account-months and documents that postings have marked in FRESH_TURN and FRESH_DOC,
   all in one autonomous transaction; the posting triggers call it every 128th posting, so that
   the rows stay few without anyone running maintenance. Marks of transactions not yet committed
   are not seen and wait for a later pass; a group that another fold holds is left to that one. */
CREATE PROCEDURE FOLD_FRESH
AS
DECLARE ACC INTEGER;
DECLARE MON DATE;
DECLARE F INTEGER;
DECLARE G BIGINT;
DECLARE GROSS BIGINT = 0;
BEGIN
    BEGIN
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
            FOR SELECT DISTINCT ACCOUNT, TMONTH FROM FRESH_TURN INTO :ACC, :MON
            DO
            BEGIN
                EXECUTE PROCEDURE FOLD_ACC_ROWS(:ACC, :MON) RETURNING_VALUES :F, :G;
                GROSS = GROSS + G;
                WHEN ANY DO
                    F = 0;
            END
            FOR SELECT DISTINCT DOCUMENT FROM FRESH_DOC INTO :ACC
            DO
            BEGIN
                EXECUTE PROCEDURE FOLD_DOC_ROWS(:ACC) RETURNING_VALUES :F, :G;
                GROSS = GROSS + G;
                WHEN ANY DO
                    F = 0;
            END
            FOR SELECT ACCOUNT FROM FRESH_TURN INTO :ACC AS CURSOR T
            DO
                DELETE FROM FRESH_TURN WHERE CURRENT OF T;
            FOR SELECT DOCUMENT FROM FRESH_DOC INTO :ACC AS CURSOR D
            DO
                DELETE FROM FRESH_DOC WHERE CURRENT OF D;
        END
        WHEN ANY DO
            GROSS = 0;
    END
    IF (GROSS > 0) THEN
        GROSS = GEN_ID(GEN_LEDGER_LOAD, -GROSS);
END^

/* Folds every account-month with more than one turnover row and every document with more than
   one amount row, each in a short transaction of its own (FOLD_ONE): postings go on
   meanwhile, and several compactions may run at once. FOLDED counts the turnover rows saved,
   DOC_FOLDED the amount rows, SKIPPED the account-months and documents left to another fold
   that held them (or had just folded them). */
CREATE PROCEDURE COMPACT_TURNOVERS
RETURNS (FOLDED INTEGER, DOC_FOLDED INTEGER, SKIPPED INTEGER)
AS
DECLARE ACC INTEGER;
DECLARE MON DATE;
DECLARE DOC INTEGER;
DECLARE N INTEGER;
BEGIN
    FOLDED = 0;
    DOC_FOLDED = 0;
    SKIPPED = 0;
    FOR SELECT ACCOUNT, TMONTH FROM ACC_TURN GROUP BY ACCOUNT, TMONTH HAVING COUNT(*) > 1
        INTO :ACC, :MON
    DO
    BEGIN
        EXECUTE PROCEDURE FOLD_ONE(:ACC, :MON, NULL) RETURNING_VALUES :N;
        FOLDED = FOLDED + N;
        IF (N = 0) THEN
            SKIPPED = SKIPPED + 1;
    END
    FOR SELECT DOCUMENT FROM DOC_TURN GROUP BY DOCUMENT
        HAVING COUNT(*) > 1 OR SUM(AMOUNT) = 0
        INTO :DOC
    DO
    BEGIN
        EXECUTE PROCEDURE FOLD_ONE(NULL, NULL, :DOC) RETURNING_VALUES :N;
        DOC_FOLDED = DOC_FOLDED + N;
        IF (N = 0) THEN
            SKIPPED = SKIPPED + 1;
    END
    BEGIN
        IN AUTONOMOUS TRANSACTION DO
            UPDATE TURN_COMPACTION SET LASTRUN = CURRENT_TIMESTAMP WHERE ID = 1;
        WHEN ANY DO
            N = 0;
    END
    SUSPEND;
END^

/* The capacity count following committed data. A generator is never rolled back, so a posting
   rolled back leaves its share counted for good; that is safe, but it piles up. When nobody else
   is attached to the ledger (the caller looked just before starting this transaction, and this
   procedure looks again after reading the count), the count is set to what the turnover rows,
   the document-amount rows and the initial balances hold: nothing uncommitted is counted then,
   and whoever attaches later counts on top. HELD is what the rows hold, COUNTED the count as
   found, RECOUNTED the count as left, ALONE 0 when somebody else is attached (nothing is changed
   then). APPLY 0 only looks. Needs a SNAPSHOT transaction. */
CREATE PROCEDURE RECOUNT_LEDGER_LOAD (APPLY SMALLINT)
RETURNS (HELD BIGINT, COUNTED BIGINT, RECOUNTED BIGINT, ALONE SMALLINT)
AS
BEGIN
    IF (RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') = 'READ COMMITTED') THEN
        EXCEPTION E_REBUILD_ISOLATION;
    SELECT (SELECT COALESCE(SUM(CEILING(ABS(DBTURN) + ABS(CRTURN))), 0) FROM ACC_TURN)
        + (SELECT COALESCE(SUM(CEILING(ABS(AMOUNT))), 0) FROM DOC_TURN)
        + (SELECT COALESCE(SUM(CEILING(ABS(COALESCE(INITDBBALANCE, 0)))
            + CEILING(ABS(COALESCE(INITCRBALANCE, 0)))), 0) FROM ACCOUNT)
        FROM RDB$DATABASE INTO :HELD;
    COUNTED = GEN_ID(GEN_LEDGER_LOAD, 0);
    /* Looked at after the count: one who attached since would show here. */
    ALONE = IIF(EXISTS (SELECT 1 FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0
        AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION), 0, 1);
    RECOUNTED = COUNTED;
    IF (ALONE = 1 AND COALESCE(APPLY, 0) = 1 AND COUNTED <> HELD) THEN
        RECOUNTED = GEN_ID(GEN_LEDGER_LOAD, HELD - COUNTED);
    SUSPEND;
END^

/* Rebuilds the turnover rows and the document-amount rows from TRANSACT: one row per account
   and month, one per document. It works in an autonomous transaction of the caller's isolation,
   which must be SNAPSHOT: it replaces the rows it sees by a recomputation from the transactions
   it sees, so postings committed meanwhile keep their own rows and nothing is counted twice.
   Postings that try to fold rows meanwhile wait for it. Returns the rows written. */
CREATE PROCEDURE REBUILD_TURNOVERS
RETURNS (TURN_ROWS INTEGER, DOC_ROWS INTEGER)
AS
DECLARE OLD_LOAD BIGINT = 0;
DECLARE NEW_LOAD BIGINT = 0;
DECLARE ACC INTEGER;
DECLARE MON DATE;
DECLARE XDB D_MONEY;
DECLARE XCR D_MONEY;
DECLARE XDT D_MONEY;
DECLARE XCT D_MONEY;
BEGIN
    IF (RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') = 'READ COMMITTED') THEN
        EXCEPTION E_REBUILD_ISOLATION;
    TURN_ROWS = 0;
    DOC_ROWS = 0;
    IN AUTONOMOUS TRANSACTION DO
    BEGIN
        FOR SELECT DBTURN, CRTURN FROM ACC_TURN INTO :XDT, :XCT AS CURSOR C
        DO
        BEGIN
            DELETE FROM ACC_TURN WHERE CURRENT OF C;
            OLD_LOAD = OLD_LOAD + CEILING(ABS(XDT) + ABS(XCT));
        END
        FOR SELECT AMOUNT FROM DOC_TURN INTO :XDT AS CURSOR D
        DO
        BEGIN
            DELETE FROM DOC_TURN WHERE CURRENT OF D;
            OLD_LOAD = OLD_LOAD + CEILING(ABS(XDT));
        END
        FOR SELECT ACC, MON, SUM(DB), SUM(CR), SUM(DT), SUM(CT) FROM (
                SELECT DEBET AS ACC, MONTH_START(TRDATE) AS MON,
                    IIF(DBBALTYPE = 'A', AMOUNT, 0) AS DB, IIF(DBBALTYPE = 'P', -AMOUNT, 0) AS CR,
                    AMOUNT AS DT, CAST(0 AS NUMERIC(18, 4)) AS CT
                FROM TRANSACT WHERE DEBET IS NOT NULL
                UNION ALL
                SELECT CREDIT, MONTH_START(TRDATE), IIF(CRBALTYPE = 'A', -AMOUNT, 0),
                    IIF(CRBALTYPE = 'P', AMOUNT, 0), CAST(0 AS NUMERIC(18, 4)), AMOUNT
                FROM TRANSACT WHERE CREDIT IS NOT NULL)
            GROUP BY ACC, MON
            INTO :ACC, :MON, :XDB, :XCR, :XDT, :XCT
        DO
        BEGIN
            INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN)
                VALUES (:ACC, :MON, :XDB, :XCR, :XDT, :XCT);
            TURN_ROWS = TURN_ROWS + 1;
            NEW_LOAD = NEW_LOAD + CEILING(ABS(XDT) + ABS(XCT));
        END
        FOR SELECT DOCUMENT, SUM(FACTOR * AMOUNT) FROM TRANSACT GROUP BY DOCUMENT
            HAVING SUM(FACTOR * AMOUNT) <> 0
            INTO :ACC, :XDT
        DO
        BEGIN
            INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (:ACC, :XDT);
            DOC_ROWS = DOC_ROWS + 1;
            NEW_LOAD = NEW_LOAD + CEILING(ABS(XDT));
        END
    END
    /* Committed: the capacity follows what the rows now hold. */
    OLD_LOAD = GEN_ID(GEN_LEDGER_LOAD, NEW_LOAD - OLD_LOAD);
    EXECUTE PROCEDURE FIGURES_CHANGED;
    SUSPEND;
END^

SET TERM ; ^

ALTER TABLE ACCOUNT
    ADD DBBALANCE1 COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 1)),
    ADD CRBALANCE1 COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 2)),
    ADD DBBALANCE2 COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 3)),
    ADD CRBALANCE2 COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 4)),
    ADD LASTDBBALANCE COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 5)),
    ADD LASTCRBALANCE COMPUTED BY (ACC_FIGURE(ACCOUNT, INITDBBALANCE, INITCRBALANCE, 6));

ALTER TABLE DOCUMENT
    ADD AMOUNT COMPUTED BY (
        CAST(COALESCE((SELECT SUM(T.AMOUNT) FROM DOC_TURN T WHERE T.DOCUMENT = DOCID), 0)
            AS NUMERIC(18, 4)));
ALTER TABLE DOCUMENT ALTER AMOUNT POSITION 5;
