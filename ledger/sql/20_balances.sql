/* Balances without hot rows. Every change of a transaction appends its effects to ACC_TURN, one
   row per account side: what it adds to the account's debit balance (DB) and credit balance (CR)
   and to its debit and credit turnovers, filed under the first day of the entry's month. Rows are
   only ever inserted by postings, so workstations posting to the same account never wait for
   each other; COMPACT_TURNOVERS folds them into one row per account and month now and then.
   A balance at a date is the initial balance plus the months before that date's month plus
   that month's entries before the date, read from TRANSACT through its (account, date) indexes.
   The six balance columns of ACCOUNT are computed from these when read. The reads of TRANSACT
   name their (account, date) index: left alone, the optimizer walks the date index instead. */

CREATE TABLE ACC_TURN (
    ACCOUNT INTEGER NOT NULL,
    TMONTH DATE NOT NULL,
    DB D_MONEY NOT NULL,
    CR D_MONEY NOT NULL,
    DBTURN D_MONEY NOT NULL,
    CRTURN D_MONEY NOT NULL
);
CREATE INDEX IX_ACC_TURN ON ACC_TURN (ACCOUNT, TMONTH);

/* One row: taken WITH LOCK so that only one compaction runs at a time. */
CREATE TABLE TURN_COMPACTION (
    ID INTEGER NOT NULL,
    LASTRUN TIMESTAMP,
    CONSTRAINT PK_TURN_COMPACTION PRIMARY KEY (ID)
);
INSERT INTO TURN_COMPACTION (ID) VALUES (1);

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

/* First ('1') or last ('2') day of the current period: the PERIOD of the module row "S". */
CREATE FUNCTION CUR_PERIOD_DATE (WHICH CHAR(1)) RETURNS DATE
AS
DECLARE D1 DATE;
DECLARE D2 DATE;
BEGIN
    SELECT P.REPDATE1, P.REPDATE2 FROM MODULE M JOIN PERIOD P ON P.PERID = M.PERIOD
        WHERE M.MODID = 'S' INTO :D1, :D2;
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

/* Effect on the debit or credit balance of ACC of all its entries dated before D, initial
   balance left out. No date: nothing lies before it. */
CREATE FUNCTION ACC_EFFECT (ACC INTEGER, D DATE, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE M DATE;
DECLARE S D_MONEY;
BEGIN
    IF (D IS NULL) THEN
        RETURN 0;
    M = MONTH_START(D);
    SELECT SUM(IIF(:SIDE = 'D', DB, CR)) FROM ACC_TURN
        WHERE ACCOUNT = :ACC AND TMONTH < :M INTO :S;
    RETURN COALESCE(S, 0) + ENTRY_EFFECT(ACC, M, D, SIDE);
END^

/* Effect of all entries of ACC, whatever their date. */
CREATE FUNCTION ACC_EFFECT_ALL (ACC INTEGER, SIDE CHAR(1)) RETURNS D_MONEY
AS
DECLARE S D_MONEY;
BEGIN
    SELECT SUM(IIF(:SIDE = 'D', DB, CR)) FROM ACC_TURN WHERE ACCOUNT = :ACC INTO :S;
    RETURN COALESCE(S, 0);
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

/* Folds the turnover rows into one row per account and month. Only one runs at a time: the row
   of TURN_COMPACTION is its lock, and a second one fails on it, at once in a transaction that
   does not wait (as vesk-admin maintain runs it). Postings go on meanwhile. */
CREATE PROCEDURE COMPACT_TURNOVERS
RETURNS (FOLDED INTEGER)
AS
DECLARE ACC INTEGER;
DECLARE MON DATE;
DECLARE N INTEGER;
DECLARE SDB D_MONEY;
DECLARE SCR D_MONEY;
DECLARE SDT D_MONEY;
DECLARE SCT D_MONEY;
BEGIN
    FOLDED = 0;
    UPDATE TURN_COMPACTION SET LASTRUN = CURRENT_TIMESTAMP WHERE ID = 1;
    FOR SELECT ACCOUNT, TMONTH, COUNT(*), SUM(DB), SUM(CR), SUM(DBTURN), SUM(CRTURN)
        FROM ACC_TURN GROUP BY ACCOUNT, TMONTH HAVING COUNT(*) > 1
        INTO :ACC, :MON, :N, :SDB, :SCR, :SDT, :SCT
    DO
    BEGIN
        DELETE FROM ACC_TURN WHERE ACCOUNT = :ACC AND TMONTH = :MON;
        INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN)
            VALUES (:ACC, :MON, :SDB, :SCR, :SDT, :SCT);
        FOLDED = FOLDED + N - 1;
    END
    SUSPEND;
END^

SET TERM ; ^

ALTER TABLE ACCOUNT
    ADD DBBALANCE1 COMPUTED BY (
        COALESCE(INITDBBALANCE, 0) + ACC_EFFECT(ACCOUNT, CUR_PERIOD_DATE('1'), 'D')),
    ADD CRBALANCE1 COMPUTED BY (
        COALESCE(INITCRBALANCE, 0) + ACC_EFFECT(ACCOUNT, CUR_PERIOD_DATE('1'), 'C')),
    ADD DBBALANCE2 COMPUTED BY (
        COALESCE(INITDBBALANCE, 0) + ACC_EFFECT(ACCOUNT, CUR_PERIOD_DATE('2') + 1, 'D')),
    ADD CRBALANCE2 COMPUTED BY (
        COALESCE(INITCRBALANCE, 0) + ACC_EFFECT(ACCOUNT, CUR_PERIOD_DATE('2') + 1, 'C')),
    ADD LASTDBBALANCE COMPUTED BY (COALESCE(INITDBBALANCE, 0) + ACC_EFFECT_ALL(ACCOUNT, 'D')),
    ADD LASTCRBALANCE COMPUTED BY (COALESCE(INITCRBALANCE, 0) + ACC_EFFECT_ALL(ACCOUNT, 'C'));
