/* Journal-orders and statements: AccJournals breaks the credit (journal-order, DbCr "P") or the
   debit (statement, DbCr "A") turnover of an account down by the corresponding accounts.

   Groups. Summary "1": the chosen account and, for a synthetic account, all its sub-accounts
   make one group reported under the chosen account. Summary "0": every account of the choice is
   its own group (a synthetic account and each of its sub-accounts; a sub-account alone).

   Columns. The corresponding accounts of a group are the other sides of its analysed entries
   dated D1..D2, distinct and ascending; an entry without another side (off-balance) counts only
   in the totals. A printed sheet holds 11 columns, so wide groups come in sheets: the caller
   gives MaxCols (columns of a sheet, taken within 1..11) and PrevCount (accounts placed on the
   earlier sheets). The first sheet on which at most 7 accounts remain is the group's final sheet
   (FINAL "1"): it shows all the remaining accounts in columns 1..7, whatever MaxCols, and in
   columns 8..11 (ACC8..ACC11 null) the analysed turnover, the other side's turnover and the
   debit and credit balance at the end of the row. Every other sheet (FINAL "0") shows MaxCols
   accounts. A sheet after the final one has no rows for the group. Column 12 stays empty.

   Rows. AnyDate "1": a row per date on which the group has entries on either side; AnyDate "0":
   one row for the period dated D2. DBBALANCE1/CRBALANCE1 is the group's balance at D1 on every
   row. A group without entries in the period gets one row dated D2. NoEmpty "1" leaves out the
   rows whose printed columns are all zero: the account columns of the sheet and, on the final
   sheet, the turnovers and the closing balances, so that an account with a balance but no
   turnover still shows there.

   Speed: each group costs three range reads of TRANSACT through the (account, date) indexes,
   named in the plans because the optimizer, left alone, scans the date index of the whole
   table; the running balance is the balance at D1 plus the day effects, added up row by row. */

CREATE EXCEPTION E_ACCJOURNALS 'Неверные параметры журнала-ордера';

SET TERM ^ ;

/* The corresponding accounts of the analysed entries of a group (accounts with ONLYACC = FAM
   and a number in LO..HI) dated D1..D2, ascending. */
CREATE PROCEDURE ACCJOURNAL_CORR (
    FAM INTEGER, LO INTEGER, HI INTEGER, D1 DATE, D2 DATE, DBCR VARCHAR(1))
RETURNS (CORRACC INTEGER)
AS
BEGIN
    IF (DBCR = 'P') THEN
        FOR SELECT DISTINCT T.DEBET
            FROM ACCOUNT A JOIN TRANSACT T ON T.CREDIT = A.ACCOUNT
                AND T.TRDATE BETWEEN :D1 AND :D2
            WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :LO AND :HI AND T.DEBET IS NOT NULL
            PLAN SORT (JOIN (A INDEX (FK_ACCOUNT_ONLYACC), T INDEX (IX_TRANSACT_CREDIT_DATE)))
            ORDER BY 1
            INTO :CORRACC
        DO
            SUSPEND;
    ELSE
        FOR SELECT DISTINCT T.CREDIT
            FROM ACCOUNT A JOIN TRANSACT T ON T.DEBET = A.ACCOUNT
                AND T.TRDATE BETWEEN :D1 AND :D2
            WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :LO AND :HI AND T.CREDIT IS NOT NULL
            PLAN SORT (JOIN (A INDEX (FK_ACCOUNT_ONLYACC), T INDEX (IX_TRANSACT_DEBET_DATE)))
            ORDER BY 1
            INTO :CORRACC
        DO
            SUSPEND;
END^

CREATE PROCEDURE ACCJOURNALS (
    ACCOUNT INTEGER, D1 DATE, D2 DATE, ANYDATE VARCHAR(1), NOEMPTY VARCHAR(1),
    SUMMARY VARCHAR(1), DBCR VARCHAR(1), MAXCOLS INTEGER, FLAGS INTEGER, PREVCOUNT INTEGER)
RETURNS (
    ACC INTEGER, JDATE DATE, DBBALANCE1 D_MONEY, CRBALANCE1 D_MONEY,
    ACC1 INTEGER, ACC2 INTEGER, ACC3 INTEGER, ACC4 INTEGER, ACC5 INTEGER, ACC6 INTEGER,
    ACC7 INTEGER, ACC8 INTEGER, ACC9 INTEGER, ACC10 INTEGER, ACC11 INTEGER, ACC12 INTEGER,
    SUM1 D_MONEY, SUM2 D_MONEY, SUM3 D_MONEY, SUM4 D_MONEY, SUM5 D_MONEY, SUM6 D_MONEY,
    SUM7 D_MONEY, SUM8 D_MONEY, SUM9 D_MONEY, SUM10 D_MONEY, SUM11 D_MONEY, SUM12 D_MONEY,
    FINAL VARCHAR(1))
AS
DECLARE FAM INTEGER;    /* ONLYACC of the chosen account: every group lies in this family */
DECLARE GLO INTEGER;    /* the chosen accounts: ONLYACC = FAM, number within GLO..GHI */
DECLARE GHI INTEGER;
DECLARE LO INTEGER;     /* the accounts of the current group, likewise */
DECLARE HI INTEGER;
DECLARE CORRACC INTEGER;
DECLARE POS INTEGER;    /* place of a corresponding account in the group's list */
DECLARE K INTEGER;      /* its column on this sheet */
DECLARE REMAIN INTEGER; /* corresponding accounts not placed on earlier sheets */
DECLARE NCOLS INTEGER;  /* account columns of this sheet */
DECLARE TURNA D_MONEY;  /* analysed turnover of a row, one-sided entries included */
DECLARE TURNO D_MONEY;  /* the other side's turnover of a row */
DECLARE EFFD D_MONEY;   /* effect of a row's entries on the debit and credit balance */
DECLARE EFFC D_MONEY;
DECLARE BALD D_MONEY;   /* running balance: at the end of the current row */
DECLARE BALC D_MONEY;
DECLARE ROWS_SEEN INTEGER;
BEGIN
    IF (ACCOUNT IS NULL) THEN
        EXCEPTION E_ACCJOURNALS 'Не выбран счет';
    IF (D1 IS NULL OR D2 IS NULL) THEN
        EXCEPTION E_ACCJOURNALS 'Не задан период';
    IF (D1 > D2) THEN
        EXCEPTION E_ACCJOURNALS 'Начало периода позже его конца';
    IF (D1 < DATE '1800-01-01' OR D2 > DATE '9998-12-31') THEN
        EXCEPTION E_ACCJOURNALS
            'Период вне допустимого диапазона дат учета (с 01.01.1800 по 31.12.9998)';
    IF (DBCR IS NULL OR DBCR NOT IN ('A', 'P')) THEN
        EXCEPTION E_ACCJOURNALS
            'Вид отчета должен быть "P" (журнал-ордер) или "A" (ведомость)';
    IF (ANYDATE IS NULL OR ANYDATE NOT IN ('0', '1') OR NOEMPTY IS NULL
        OR NOEMPTY NOT IN ('0', '1') OR SUMMARY IS NULL OR SUMMARY NOT IN ('0', '1')) THEN
        EXCEPTION E_ACCJOURNALS
            'Признаки "по датам", "без пустых строк" и "суммарно" принимают значения "0" или "1"';
    IF (PREVCOUNT < 0) THEN
        EXCEPTION E_ACCJOURNALS 'Число счетов предыдущих листов не может быть отрицательным';
    PREVCOUNT = COALESCE(PREVCOUNT, 0);
    /* A printed sheet has room for 11 columns. */
    MAXCOLS = MINVALUE(MAXVALUE(COALESCE(MAXCOLS, 11), 1), 11);
    /* FLAGS is reserved: the report passes '1111' and nothing reads it yet. */

    SELECT A.ONLYACC FROM ACCOUNT A WHERE A.ACCOUNT = :ACCOUNT INTO :FAM;
    IF (FAM IS NULL) THEN
        EXCEPTION E_ACCJOURNALS 'Счет не найден в плане счетов';
    IF (FAM = ACCOUNT) THEN
    BEGIN
        /* A synthetic account: itself and all its sub-accounts. */
        GLO = 0;
        GHI = 2147483647;
    END
    ELSE
    BEGIN
        GLO = ACCOUNT;
        GHI = ACCOUNT;
    END

    FOR SELECT A.ACCOUNT FROM ACCOUNT A
        WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :GLO AND :GHI
            AND (:SUMMARY = '0' OR A.ACCOUNT = :ACCOUNT)
        ORDER BY A.ACCOUNT
        INTO :ACC
    DO
    BEGIN
        IF (SUMMARY = '1') THEN
        BEGIN
            LO = GLO;
            HI = GHI;
        END
        ELSE
        BEGIN
            LO = ACC;
            HI = ACC;
        END

        /* The accounts of this sheet's columns, and how many the group has. */
        ACC1 = NULL; ACC2 = NULL; ACC3 = NULL; ACC4 = NULL; ACC5 = NULL; ACC6 = NULL;
        ACC7 = NULL; ACC8 = NULL; ACC9 = NULL; ACC10 = NULL; ACC11 = NULL;
        POS = 0;
        FOR SELECT CORRACC FROM ACCJOURNAL_CORR(:FAM, :LO, :HI, :D1, :D2, :DBCR) INTO :CORRACC
        DO
        BEGIN
            POS = POS + 1;
            K = POS - PREVCOUNT;
            IF (K = 1) THEN ACC1 = CORRACC;
            ELSE IF (K = 2) THEN ACC2 = CORRACC;
            ELSE IF (K = 3) THEN ACC3 = CORRACC;
            ELSE IF (K = 4) THEN ACC4 = CORRACC;
            ELSE IF (K = 5) THEN ACC5 = CORRACC;
            ELSE IF (K = 6) THEN ACC6 = CORRACC;
            ELSE IF (K = 7) THEN ACC7 = CORRACC;
            ELSE IF (K = 8) THEN ACC8 = CORRACC;
            ELSE IF (K = 9) THEN ACC9 = CORRACC;
            ELSE IF (K = 10) THEN ACC10 = CORRACC;
            ELSE IF (K = 11) THEN ACC11 = CORRACC;
        END
        REMAIN = POS - PREVCOUNT;

        /* The sheet before this one was already the final one: nothing left to print. */
        IF (NOT (PREVCOUNT >= MAXCOLS AND REMAIN + MAXCOLS <= 7)) THEN
        BEGIN
            IF (REMAIN <= 7) THEN
            BEGIN
                FINAL = '1';
                NCOLS = MAXVALUE(REMAIN, 0);
            END
            ELSE
            BEGIN
                FINAL = '0';
                NCOLS = MAXCOLS;
            END
            /* Columns past this sheet's accounts stay empty. */
            ACC2 = IIF(NCOLS >= 2, ACC2, NULL);
            ACC3 = IIF(NCOLS >= 3, ACC3, NULL);
            ACC4 = IIF(NCOLS >= 4, ACC4, NULL);
            ACC5 = IIF(NCOLS >= 5, ACC5, NULL);
            ACC6 = IIF(NCOLS >= 6, ACC6, NULL);
            ACC7 = IIF(NCOLS >= 7, ACC7, NULL);
            ACC8 = IIF(NCOLS >= 8, ACC8, NULL);
            ACC9 = IIF(NCOLS >= 9, ACC9, NULL);
            ACC10 = IIF(NCOLS >= 10, ACC10, NULL);
            ACC11 = IIF(NCOLS >= 11, ACC11, NULL);

            /* The group's balance at D1. */
            SELECT SUM(COALESCE(A.INITDBBALANCE, 0) + ACC_EFFECT(A.ACCOUNT, :D1, 'D')),
                    SUM(COALESCE(A.INITCRBALANCE, 0) + ACC_EFFECT(A.ACCOUNT, :D1, 'C'))
                FROM ACCOUNT A WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :LO AND :HI
                INTO :DBBALANCE1, :CRBALANCE1;
            BALD = DBBALANCE1;
            BALC = CRBALANCE1;

            /* Every entry of the group in the period, debit side and credit side, summed per row
               (a date, or the whole period dated D2). AN marks the analysed side. */
            ROWS_SEEN = 0;
            FOR SELECT E.JD,
                    IIF(:ACC1 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC1, E.AMOUNT, 0))),
                    IIF(:ACC2 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC2, E.AMOUNT, 0))),
                    IIF(:ACC3 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC3, E.AMOUNT, 0))),
                    IIF(:ACC4 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC4, E.AMOUNT, 0))),
                    IIF(:ACC5 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC5, E.AMOUNT, 0))),
                    IIF(:ACC6 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC6, E.AMOUNT, 0))),
                    IIF(:ACC7 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC7, E.AMOUNT, 0))),
                    IIF(:ACC8 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC8, E.AMOUNT, 0))),
                    IIF(:ACC9 IS NULL, NULL, SUM(IIF(E.AN = 1 AND E.OTHER = :ACC9, E.AMOUNT, 0))),
                    IIF(:ACC10 IS NULL, NULL,
                        SUM(IIF(E.AN = 1 AND E.OTHER = :ACC10, E.AMOUNT, 0))),
                    IIF(:ACC11 IS NULL, NULL,
                        SUM(IIF(E.AN = 1 AND E.OTHER = :ACC11, E.AMOUNT, 0))),
                    SUM(IIF(E.AN = 1, E.AMOUNT, 0)), SUM(IIF(E.AN = 0, E.AMOUNT, 0)),
                    SUM(E.EFFD), SUM(E.EFFC)
                FROM (
                    SELECT IIF(:ANYDATE = '1', T.TRDATE, :D2) AS JD, IIF(:DBCR = 'A', 1, 0) AS AN,
                            T.CREDIT AS OTHER, T.AMOUNT,
                            IIF(T.DBBALTYPE = 'A', T.AMOUNT, 0) AS EFFD,
                            IIF(T.DBBALTYPE = 'P', -T.AMOUNT, 0) AS EFFC
                        FROM ACCOUNT A JOIN TRANSACT T ON T.DEBET = A.ACCOUNT
                            AND T.TRDATE BETWEEN :D1 AND :D2
                        WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :LO AND :HI
                        PLAN JOIN (A INDEX (FK_ACCOUNT_ONLYACC), T INDEX (IX_TRANSACT_DEBET_DATE))
                    UNION ALL
                    SELECT IIF(:ANYDATE = '1', T.TRDATE, :D2), IIF(:DBCR = 'P', 1, 0),
                            T.DEBET, T.AMOUNT,
                            IIF(T.CRBALTYPE = 'A', -T.AMOUNT, 0),
                            IIF(T.CRBALTYPE = 'P', T.AMOUNT, 0)
                        FROM ACCOUNT A JOIN TRANSACT T ON T.CREDIT = A.ACCOUNT
                            AND T.TRDATE BETWEEN :D1 AND :D2
                        WHERE A.ONLYACC = :FAM AND A.ACCOUNT BETWEEN :LO AND :HI
                        PLAN JOIN (A INDEX (FK_ACCOUNT_ONLYACC), T INDEX (IX_TRANSACT_CREDIT_DATE))
                ) E
                GROUP BY E.JD
                ORDER BY E.JD
                INTO :JDATE, :SUM1, :SUM2, :SUM3, :SUM4, :SUM5, :SUM6, :SUM7, :SUM8, :SUM9,
                    :SUM10, :SUM11, :TURNA, :TURNO, :EFFD, :EFFC
            DO
            BEGIN
                ROWS_SEEN = ROWS_SEEN + 1;
                BALD = BALD + EFFD;
                BALC = BALC + EFFC;
                IF (FINAL = '1') THEN
                BEGIN
                    SUM8 = TURNA;
                    SUM9 = TURNO;
                    SUM10 = BALD;
                    SUM11 = BALC;
                END
                IF (NOEMPTY = '0' OR COALESCE(SUM1, 0) <> 0 OR COALESCE(SUM2, 0) <> 0
                    OR COALESCE(SUM3, 0) <> 0 OR COALESCE(SUM4, 0) <> 0
                    OR COALESCE(SUM5, 0) <> 0 OR COALESCE(SUM6, 0) <> 0
                    OR COALESCE(SUM7, 0) <> 0 OR COALESCE(SUM8, 0) <> 0
                    OR COALESCE(SUM9, 0) <> 0 OR COALESCE(SUM10, 0) <> 0
                    OR COALESCE(SUM11, 0) <> 0) THEN
                    SUSPEND;
            END

            /* No entries in the period: the group is on its final sheet without accounts; one
               row with its balances, left out by NoEmpty when they are zero too. */
            IF (ROWS_SEEN = 0) THEN
            BEGIN
                JDATE = D2;
                SUM1 = NULL; SUM2 = NULL; SUM3 = NULL; SUM4 = NULL; SUM5 = NULL; SUM6 = NULL;
                SUM7 = NULL;
                SUM8 = 0;
                SUM9 = 0;
                SUM10 = BALD;
                SUM11 = BALC;
                IF (NOEMPTY = '0' OR BALD <> 0 OR BALC <> 0) THEN
                    SUSPEND;
            END
        END
    END
END^

SET TERM ; ^
