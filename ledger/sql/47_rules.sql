/* The bookkeeping rules the server keeps whichever program writes, and the audit trail.
   - A closed period (MODULE.CLOSEDATE, the administrator's): entries, documents with what hangs
     on them (their entries, payment orders) and the initial balances dated up to and including
     that day are neither added, changed nor deleted. The initial balances are dated the first
     day of the ledger's first period (the balances on which its books open).
   - Initial balances change only in initial-balance mode (MODULE.INITMODE "1"): a new account
     with a balance, a changed balance, a deleted account that has one. A ledger without its
     module row is still being set up by its administrator (nobody works in it: the program
     needs the row), and its initial balances are open.
   - An entry goes only to enabled accounts (ENABLED not "0") and only to a day of one of the
     ledger's periods. An entry that stays on its account and its day may still be changed after
     the account was disabled or the period removed: the rules look at what an entry moves to.
   The message file (errors.ini) passes each text on as it is. */

CREATE EXCEPTION E_PERIOD_CLOSED 'Период закрыт';
CREATE EXCEPTION E_INIT_MODE
    'Начальные остатки счетов вводятся, изменяются и удаляются (вместе со счетом) только в режиме ввода начальных остатков. Его включает администратор (vesk-admin initmode).';
CREATE EXCEPTION E_ACCOUNT_DISABLED 'Счет не используется в проводках';
CREATE EXCEPTION E_OUTSIDE_PERIODS 'Дата проводки не входит ни в один период учета';

SET TERM ^ ;

/* Refuses a change of what `WHAT` names, dated D, when D lies in the closed period. */
CREATE PROCEDURE CHECK_OPEN_DATE (D DATE, CLOSED DATE, WHAT VARCHAR(200))
AS
BEGIN
    IF (D <= CLOSED) THEN
        EXCEPTION E_PERIOD_CLOSED WHAT || ' от ' || DATE_TEXT(D) || ' относится к закрытому периоду '
            || '(по ' || DATE_TEXT(CLOSED) || '): записи закрытого периода не вводятся, не изменяются '
            || 'и не удаляются. Закрытый период открывает администратор (vesk-admin close-period).';
END^

/* After the change, so that the keys and checks refuse what they refuse with their own texts
   first (a date beyond the ledger's range, a missing account). */
CREATE TRIGGER TRANSACT_RULES FOR TRANSACT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 1
AS
DECLARE CLOSED DATE;
DECLARE D DATE;
BEGIN
    SELECT CLOSEDATE FROM MODULE WHERE MODID = 'S' INTO :CLOSED;
    IF (CLOSED IS NOT NULL) THEN
    BEGIN
        /* The entry's own days first, then its documents'. */
        IF (NOT INSERTING) THEN
            EXECUTE PROCEDURE CHECK_OPEN_DATE(OLD.TRDATE, CLOSED, 'Проводка');
        IF (NOT DELETING) THEN
            EXECUTE PROCEDURE CHECK_OPEN_DATE(NEW.TRDATE, CLOSED, 'Проводка');
        IF (NOT INSERTING) THEN
        BEGIN
            SELECT DOCDATE FROM DOCUMENT WHERE DOCID = OLD.DOCUMENT INTO :D;
            EXECUTE PROCEDURE CHECK_OPEN_DATE(D, CLOSED, 'Проводка документа');
        END
        IF (NOT DELETING) THEN
        BEGIN
            IF (INSERTING OR NEW.DOCUMENT IS DISTINCT FROM OLD.DOCUMENT) THEN
            BEGIN
                D = NULL;
                SELECT DOCDATE FROM DOCUMENT WHERE DOCID = NEW.DOCUMENT INTO :D;
                EXECUTE PROCEDURE CHECK_OPEN_DATE(D, CLOSED, 'Проводка документа');
            END
        END
    END
    IF (DELETING) THEN
        EXIT;
    IF ((INSERTING OR NEW.TRDATE IS DISTINCT FROM OLD.TRDATE) AND NOT EXISTS (SELECT 1 FROM PERIOD
        WHERE REPDATE2 >= NEW.TRDATE AND REPDATE1 <= NEW.TRDATE)) THEN
        EXCEPTION E_OUTSIDE_PERIODS 'Дата проводки ' || DATE_TEXT(NEW.TRDATE)
            || ' не входит ни в один период учета: проводки вводятся только в периоды учета. '
            || 'Периоды добавляет администратор (vesk-admin period --add-year).';
    IF (NEW.DEBET IS NOT NULL AND (INSERTING OR NEW.DEBET IS DISTINCT FROM OLD.DEBET)
        AND EXISTS (SELECT 1 FROM ACCOUNT WHERE ACCOUNT = NEW.DEBET AND ENABLED = '0')) THEN
        EXCEPTION E_ACCOUNT_DISABLED 'Счет дебета ' || ACCOUNT_TEXT(NEW.DEBET)
            || ' не используется в проводках (в его карточке снята отметка «Используется в '
            || 'проводках»): выберите другой счет.';
    IF (NEW.CREDIT IS NOT NULL AND (INSERTING OR NEW.CREDIT IS DISTINCT FROM OLD.CREDIT)
        AND EXISTS (SELECT 1 FROM ACCOUNT WHERE ACCOUNT = NEW.CREDIT AND ENABLED = '0')) THEN
        EXCEPTION E_ACCOUNT_DISABLED 'Счет кредита ' || ACCOUNT_TEXT(NEW.CREDIT)
            || ' не используется в проводках (в его карточке снята отметка «Используется в '
            || 'проводках»): выберите другой счет.';
END^

CREATE TRIGGER DOCUMENT_RULES FOR DOCUMENT ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
DECLARE CLOSED DATE;
BEGIN
    SELECT CLOSEDATE FROM MODULE WHERE MODID = 'S' INTO :CLOSED;
    IF (CLOSED IS NULL) THEN
        EXIT;
    IF (NOT INSERTING) THEN
        EXECUTE PROCEDURE CHECK_OPEN_DATE(OLD.DOCDATE, CLOSED, 'Документ');
    IF (NOT DELETING) THEN
        EXECUTE PROCEDURE CHECK_OPEN_DATE(NEW.DOCDATE, CLOSED, 'Документ');
END^

CREATE TRIGGER PAYORDER_RULES FOR PAYORDER ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
DECLARE CLOSED DATE;
DECLARE D DATE;
BEGIN
    SELECT CLOSEDATE FROM MODULE WHERE MODID = 'S' INTO :CLOSED;
    IF (CLOSED IS NULL) THEN
        EXIT;
    IF (NOT INSERTING) THEN
    BEGIN
        SELECT DOCDATE FROM DOCUMENT WHERE DOCID = OLD.DOCID INTO :D;
        EXECUTE PROCEDURE CHECK_OPEN_DATE(D, CLOSED, 'Платежное поручение документа');
    END
    IF (NOT DELETING) THEN
    BEGIN
        D = NULL;
        SELECT DOCDATE FROM DOCUMENT WHERE DOCID = NEW.DOCID INTO :D;
        EXECUTE PROCEDURE CHECK_OPEN_DATE(D, CLOSED, 'Платежное поручение документа');
    END
END^

/* After the change, so that the checks refuse what they refuse with their own texts first. An
   account in use cannot go whatever its balances: its deletion is left to the foreign keys,
   which say why. */
CREATE TRIGGER ACCOUNT_INIT_RULES FOR ACCOUNT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 1
AS
DECLARE MODE VARCHAR(1) = '1';
DECLARE CLOSED DATE;
DECLARE OPENING DATE;
BEGIN
    IF (NOT ((INSERTING AND (COALESCE(NEW.INITDBBALANCE, 0) <> 0
            OR COALESCE(NEW.INITCRBALANCE, 0) <> 0))
        OR (UPDATING AND (COALESCE(NEW.INITDBBALANCE, 0) <> COALESCE(OLD.INITDBBALANCE, 0)
            OR COALESCE(NEW.INITCRBALANCE, 0) <> COALESCE(OLD.INITCRBALANCE, 0)))
        OR (DELETING AND (COALESCE(OLD.INITDBBALANCE, 0) <> 0
            OR COALESCE(OLD.INITCRBALANCE, 0) <> 0)))) THEN
        EXIT;
    IF (DELETING AND (EXISTS (SELECT 1 FROM TRANSACT WHERE DEBET = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM TRANSACT WHERE CREDIT = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM ACCOUNT WHERE ONLYACC = OLD.ACCOUNT OR REGACC = OLD.ACCOUNT)
        OR EXISTS (SELECT 1 FROM DOCTYPE WHERE DEBET = OLD.ACCOUNT OR CREDIT = OLD.ACCOUNT))) THEN
        EXIT;
    SELECT INITMODE, CLOSEDATE FROM MODULE WHERE MODID = 'S' INTO :MODE, :CLOSED;
    SELECT MIN(REPDATE1) FROM PERIOD INTO :OPENING;
    IF (CLOSED >= COALESCE(OPENING, CLOSED)) THEN
        EXCEPTION E_PERIOD_CLOSED 'Начальные остатки счетов'
            || COALESCE(' на ' || DATE_TEXT(OPENING), '') || ' относятся к закрытому периоду (по '
            || DATE_TEXT(CLOSED) || '): записи закрытого периода не вводятся, не изменяются и не '
            || 'удаляются. Закрытый период открывает администратор (vesk-admin close-period).';
    IF (MODE IS DISTINCT FROM '1') THEN
        EXCEPTION E_INIT_MODE;
END^

/* The audit trail: each trigger writes one row per inserted, changed or deleted row, its values
   as "FIELD=value" pairs joined by "; " (NULL for an empty value; dates as YYYY-MM-DD, money with
   its four decimals, a description by its first 200 characters): every field of an inserted or
   deleted row, the changed ones of an update (an update that changes nothing leaves no row).
   The values are written out in one expression, without routines, for a posting pays for
   them. */

CREATE TRIGGER TRANSACT_AUDIT FOR TRANSACT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 50
AS
DECLARE O VARCHAR(2000);
DECLARE N VARCHAR(2000);
BEGIN
    IF (INSERTING) THEN
        N = 'TRID=' || COALESCE(CAST(NEW.TRID AS VARCHAR(30)), 'NULL')
            || '; TRDATE=' || COALESCE(CAST(NEW.TRDATE AS VARCHAR(30)), 'NULL')
            || '; DEBET=' || COALESCE(CAST(NEW.DEBET AS VARCHAR(30)), 'NULL')
            || '; CREDIT=' || COALESCE(CAST(NEW.CREDIT AS VARCHAR(30)), 'NULL')
            || '; DBBALTYPE=' || COALESCE(NEW.DBBALTYPE, 'NULL')
            || '; CRBALTYPE=' || COALESCE(NEW.CRBALTYPE, 'NULL')
            || '; AMOUNT=' || COALESCE(CAST(NEW.AMOUNT AS VARCHAR(30)), 'NULL')
            || '; FACTOR=' || COALESCE(CAST(NEW.FACTOR AS VARCHAR(30)), 'NULL')
            || '; DOCUMENT=' || COALESCE(CAST(NEW.DOCUMENT AS VARCHAR(30)), 'NULL');
    ELSE IF (DELETING) THEN
        O = 'TRID=' || COALESCE(CAST(OLD.TRID AS VARCHAR(30)), 'NULL')
            || '; TRDATE=' || COALESCE(CAST(OLD.TRDATE AS VARCHAR(30)), 'NULL')
            || '; DEBET=' || COALESCE(CAST(OLD.DEBET AS VARCHAR(30)), 'NULL')
            || '; CREDIT=' || COALESCE(CAST(OLD.CREDIT AS VARCHAR(30)), 'NULL')
            || '; DBBALTYPE=' || COALESCE(OLD.DBBALTYPE, 'NULL')
            || '; CRBALTYPE=' || COALESCE(OLD.CRBALTYPE, 'NULL')
            || '; AMOUNT=' || COALESCE(CAST(OLD.AMOUNT AS VARCHAR(30)), 'NULL')
            || '; FACTOR=' || COALESCE(CAST(OLD.FACTOR AS VARCHAR(30)), 'NULL')
            || '; DOCUMENT=' || COALESCE(CAST(OLD.DOCUMENT AS VARCHAR(30)), 'NULL');
    ELSE
    BEGIN
        O = '';
        N = '';
        IF (NEW.TRID IS DISTINCT FROM OLD.TRID) THEN
        BEGIN
            O = O || '; TRID=' || COALESCE(CAST(OLD.TRID AS VARCHAR(30)), 'NULL');
            N = N || '; TRID=' || COALESCE(CAST(NEW.TRID AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.TRDATE IS DISTINCT FROM OLD.TRDATE) THEN
        BEGIN
            O = O || '; TRDATE=' || COALESCE(CAST(OLD.TRDATE AS VARCHAR(30)), 'NULL');
            N = N || '; TRDATE=' || COALESCE(CAST(NEW.TRDATE AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.DEBET IS DISTINCT FROM OLD.DEBET) THEN
        BEGIN
            O = O || '; DEBET=' || COALESCE(CAST(OLD.DEBET AS VARCHAR(30)), 'NULL');
            N = N || '; DEBET=' || COALESCE(CAST(NEW.DEBET AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.CREDIT IS DISTINCT FROM OLD.CREDIT) THEN
        BEGIN
            O = O || '; CREDIT=' || COALESCE(CAST(OLD.CREDIT AS VARCHAR(30)), 'NULL');
            N = N || '; CREDIT=' || COALESCE(CAST(NEW.CREDIT AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.DBBALTYPE IS DISTINCT FROM OLD.DBBALTYPE) THEN
        BEGIN
            O = O || '; DBBALTYPE=' || COALESCE(OLD.DBBALTYPE, 'NULL');
            N = N || '; DBBALTYPE=' || COALESCE(NEW.DBBALTYPE, 'NULL');
        END
        IF (NEW.CRBALTYPE IS DISTINCT FROM OLD.CRBALTYPE) THEN
        BEGIN
            O = O || '; CRBALTYPE=' || COALESCE(OLD.CRBALTYPE, 'NULL');
            N = N || '; CRBALTYPE=' || COALESCE(NEW.CRBALTYPE, 'NULL');
        END
        IF (NEW.AMOUNT IS DISTINCT FROM OLD.AMOUNT) THEN
        BEGIN
            O = O || '; AMOUNT=' || COALESCE(CAST(OLD.AMOUNT AS VARCHAR(30)), 'NULL');
            N = N || '; AMOUNT=' || COALESCE(CAST(NEW.AMOUNT AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.FACTOR IS DISTINCT FROM OLD.FACTOR) THEN
        BEGIN
            O = O || '; FACTOR=' || COALESCE(CAST(OLD.FACTOR AS VARCHAR(30)), 'NULL');
            N = N || '; FACTOR=' || COALESCE(CAST(NEW.FACTOR AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.DOCUMENT IS DISTINCT FROM OLD.DOCUMENT) THEN
        BEGIN
            O = O || '; DOCUMENT=' || COALESCE(CAST(OLD.DOCUMENT AS VARCHAR(30)), 'NULL');
            N = N || '; DOCUMENT=' || COALESCE(CAST(NEW.DOCUMENT AS VARCHAR(30)), 'NULL');
        END
        IF (N = '') THEN
            EXIT;
        O = SUBSTRING(O FROM 3);
        N = SUBSTRING(N FROM 3);
    END
    INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, RECID, ACTION, OLDVALUES,
            NEWVALUES)
        VALUES (GEN_ID(GEN_AUDITID, 1), CURRENT_TIMESTAMP, CURRENT_USER, 'TRANSACT',
            IIF(DELETING, OLD.TRID, NEW.TRID), IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), :O, :N);
END^

CREATE TRIGGER DOCUMENT_AUDIT FOR DOCUMENT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 50
AS
DECLARE O VARCHAR(2000);
DECLARE N VARCHAR(2000);
BEGIN
    IF (INSERTING) THEN
        N = 'DOCID=' || COALESCE(CAST(NEW.DOCID AS VARCHAR(30)), 'NULL')
            || '; TYPE=' || COALESCE(CAST(NEW.TYPE AS VARCHAR(30)), 'NULL')
            || '; NUMBER=' || COALESCE(NEW.NUMBER, 'NULL')
            || '; DOCDATE=' || COALESCE(CAST(NEW.DOCDATE AS VARCHAR(30)), 'NULL')
            || '; FROMOBJ=' || COALESCE(CAST(NEW.FROMOBJ AS VARCHAR(30)), 'NULL')
            || '; THROUGHOBJ=' || COALESCE(CAST(NEW.THROUGHOBJ AS VARCHAR(30)), 'NULL')
            || '; TOOBJ=' || COALESCE(CAST(NEW.TOOBJ AS VARCHAR(30)), 'NULL')
            || '; DESCRIPT=' || COALESCE(CAST(SUBSTRING(NEW.DESCRIPT FROM 1 FOR 200) AS VARCHAR(200)), 'NULL')
            || '; MODULE=' || COALESCE(NEW.MODULE, 'NULL');
    ELSE IF (DELETING) THEN
        O = 'DOCID=' || COALESCE(CAST(OLD.DOCID AS VARCHAR(30)), 'NULL')
            || '; TYPE=' || COALESCE(CAST(OLD.TYPE AS VARCHAR(30)), 'NULL')
            || '; NUMBER=' || COALESCE(OLD.NUMBER, 'NULL')
            || '; DOCDATE=' || COALESCE(CAST(OLD.DOCDATE AS VARCHAR(30)), 'NULL')
            || '; FROMOBJ=' || COALESCE(CAST(OLD.FROMOBJ AS VARCHAR(30)), 'NULL')
            || '; THROUGHOBJ=' || COALESCE(CAST(OLD.THROUGHOBJ AS VARCHAR(30)), 'NULL')
            || '; TOOBJ=' || COALESCE(CAST(OLD.TOOBJ AS VARCHAR(30)), 'NULL')
            || '; DESCRIPT=' || COALESCE(CAST(SUBSTRING(OLD.DESCRIPT FROM 1 FOR 200) AS VARCHAR(200)), 'NULL')
            || '; MODULE=' || COALESCE(OLD.MODULE, 'NULL');
    ELSE
    BEGIN
        O = '';
        N = '';
        IF (NEW.DOCID IS DISTINCT FROM OLD.DOCID) THEN
        BEGIN
            O = O || '; DOCID=' || COALESCE(CAST(OLD.DOCID AS VARCHAR(30)), 'NULL');
            N = N || '; DOCID=' || COALESCE(CAST(NEW.DOCID AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.TYPE IS DISTINCT FROM OLD.TYPE) THEN
        BEGIN
            O = O || '; TYPE=' || COALESCE(CAST(OLD.TYPE AS VARCHAR(30)), 'NULL');
            N = N || '; TYPE=' || COALESCE(CAST(NEW.TYPE AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.NUMBER IS DISTINCT FROM OLD.NUMBER) THEN
        BEGIN
            O = O || '; NUMBER=' || COALESCE(OLD.NUMBER, 'NULL');
            N = N || '; NUMBER=' || COALESCE(NEW.NUMBER, 'NULL');
        END
        IF (NEW.DOCDATE IS DISTINCT FROM OLD.DOCDATE) THEN
        BEGIN
            O = O || '; DOCDATE=' || COALESCE(CAST(OLD.DOCDATE AS VARCHAR(30)), 'NULL');
            N = N || '; DOCDATE=' || COALESCE(CAST(NEW.DOCDATE AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.FROMOBJ IS DISTINCT FROM OLD.FROMOBJ) THEN
        BEGIN
            O = O || '; FROMOBJ=' || COALESCE(CAST(OLD.FROMOBJ AS VARCHAR(30)), 'NULL');
            N = N || '; FROMOBJ=' || COALESCE(CAST(NEW.FROMOBJ AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.THROUGHOBJ IS DISTINCT FROM OLD.THROUGHOBJ) THEN
        BEGIN
            O = O || '; THROUGHOBJ=' || COALESCE(CAST(OLD.THROUGHOBJ AS VARCHAR(30)), 'NULL');
            N = N || '; THROUGHOBJ=' || COALESCE(CAST(NEW.THROUGHOBJ AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.TOOBJ IS DISTINCT FROM OLD.TOOBJ) THEN
        BEGIN
            O = O || '; TOOBJ=' || COALESCE(CAST(OLD.TOOBJ AS VARCHAR(30)), 'NULL');
            N = N || '; TOOBJ=' || COALESCE(CAST(NEW.TOOBJ AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.DESCRIPT IS DISTINCT FROM OLD.DESCRIPT) THEN
        BEGIN
            O = O || '; DESCRIPT=' || COALESCE(CAST(SUBSTRING(OLD.DESCRIPT FROM 1 FOR 200) AS VARCHAR(200)), 'NULL');
            N = N || '; DESCRIPT=' || COALESCE(CAST(SUBSTRING(NEW.DESCRIPT FROM 1 FOR 200) AS VARCHAR(200)), 'NULL');
        END
        IF (NEW.MODULE IS DISTINCT FROM OLD.MODULE) THEN
        BEGIN
            O = O || '; MODULE=' || COALESCE(OLD.MODULE, 'NULL');
            N = N || '; MODULE=' || COALESCE(NEW.MODULE, 'NULL');
        END
        IF (N = '') THEN
            EXIT;
        O = SUBSTRING(O FROM 3);
        N = SUBSTRING(N FROM 3);
    END
    INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, RECID, ACTION, OLDVALUES,
            NEWVALUES)
        VALUES (GEN_ID(GEN_AUDITID, 1), CURRENT_TIMESTAMP, CURRENT_USER, 'DOCUMENT',
            IIF(DELETING, OLD.DOCID, NEW.DOCID), IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), :O, :N);
END^

CREATE TRIGGER ACCOUNT_AUDIT FOR ACCOUNT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 50
AS
DECLARE O VARCHAR(2000);
DECLARE N VARCHAR(2000);
BEGIN
    IF (INSERTING) THEN
        N = 'ACCOUNT=' || COALESCE(CAST(NEW.ACCOUNT AS VARCHAR(30)), 'NULL')
            || '; ONLYACC=' || COALESCE(CAST(NEW.ONLYACC AS VARCHAR(30)), 'NULL')
            || '; ENABLED=' || COALESCE(NEW.ENABLED, 'NULL')
            || '; NAME=' || COALESCE(NEW.NAME, 'NULL')
            || '; DIVISION=' || COALESCE(CAST(NEW.DIVISION AS VARCHAR(30)), 'NULL')
            || '; INOUTCOME=' || COALESCE(NEW.INOUTCOME, 'NULL')
            || '; BALTYPE=' || COALESCE(NEW.BALTYPE, 'NULL')
            || '; BALTYPE1=' || COALESCE(NEW.BALTYPE1, 'NULL')
            || '; INITDBBALANCE=' || COALESCE(CAST(NEW.INITDBBALANCE AS VARCHAR(30)), 'NULL')
            || '; INITCRBALANCE=' || COALESCE(CAST(NEW.INITCRBALANCE AS VARCHAR(30)), 'NULL')
            || '; ACCTYPE=' || COALESCE(NEW.ACCTYPE, 'NULL')
            || '; ACCTYPE1=' || COALESCE(NEW.ACCTYPE1, 'NULL')
            || '; REGACC=' || COALESCE(CAST(NEW.REGACC AS VARCHAR(30)), 'NULL');
    ELSE IF (DELETING) THEN
        O = 'ACCOUNT=' || COALESCE(CAST(OLD.ACCOUNT AS VARCHAR(30)), 'NULL')
            || '; ONLYACC=' || COALESCE(CAST(OLD.ONLYACC AS VARCHAR(30)), 'NULL')
            || '; ENABLED=' || COALESCE(OLD.ENABLED, 'NULL')
            || '; NAME=' || COALESCE(OLD.NAME, 'NULL')
            || '; DIVISION=' || COALESCE(CAST(OLD.DIVISION AS VARCHAR(30)), 'NULL')
            || '; INOUTCOME=' || COALESCE(OLD.INOUTCOME, 'NULL')
            || '; BALTYPE=' || COALESCE(OLD.BALTYPE, 'NULL')
            || '; BALTYPE1=' || COALESCE(OLD.BALTYPE1, 'NULL')
            || '; INITDBBALANCE=' || COALESCE(CAST(OLD.INITDBBALANCE AS VARCHAR(30)), 'NULL')
            || '; INITCRBALANCE=' || COALESCE(CAST(OLD.INITCRBALANCE AS VARCHAR(30)), 'NULL')
            || '; ACCTYPE=' || COALESCE(OLD.ACCTYPE, 'NULL')
            || '; ACCTYPE1=' || COALESCE(OLD.ACCTYPE1, 'NULL')
            || '; REGACC=' || COALESCE(CAST(OLD.REGACC AS VARCHAR(30)), 'NULL');
    ELSE
    BEGIN
        O = '';
        N = '';
        IF (NEW.ACCOUNT IS DISTINCT FROM OLD.ACCOUNT) THEN
        BEGIN
            O = O || '; ACCOUNT=' || COALESCE(CAST(OLD.ACCOUNT AS VARCHAR(30)), 'NULL');
            N = N || '; ACCOUNT=' || COALESCE(CAST(NEW.ACCOUNT AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.ONLYACC IS DISTINCT FROM OLD.ONLYACC) THEN
        BEGIN
            O = O || '; ONLYACC=' || COALESCE(CAST(OLD.ONLYACC AS VARCHAR(30)), 'NULL');
            N = N || '; ONLYACC=' || COALESCE(CAST(NEW.ONLYACC AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.ENABLED IS DISTINCT FROM OLD.ENABLED) THEN
        BEGIN
            O = O || '; ENABLED=' || COALESCE(OLD.ENABLED, 'NULL');
            N = N || '; ENABLED=' || COALESCE(NEW.ENABLED, 'NULL');
        END
        IF (NEW.NAME IS DISTINCT FROM OLD.NAME) THEN
        BEGIN
            O = O || '; NAME=' || COALESCE(OLD.NAME, 'NULL');
            N = N || '; NAME=' || COALESCE(NEW.NAME, 'NULL');
        END
        IF (NEW.DIVISION IS DISTINCT FROM OLD.DIVISION) THEN
        BEGIN
            O = O || '; DIVISION=' || COALESCE(CAST(OLD.DIVISION AS VARCHAR(30)), 'NULL');
            N = N || '; DIVISION=' || COALESCE(CAST(NEW.DIVISION AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.INOUTCOME IS DISTINCT FROM OLD.INOUTCOME) THEN
        BEGIN
            O = O || '; INOUTCOME=' || COALESCE(OLD.INOUTCOME, 'NULL');
            N = N || '; INOUTCOME=' || COALESCE(NEW.INOUTCOME, 'NULL');
        END
        IF (NEW.BALTYPE IS DISTINCT FROM OLD.BALTYPE) THEN
        BEGIN
            O = O || '; BALTYPE=' || COALESCE(OLD.BALTYPE, 'NULL');
            N = N || '; BALTYPE=' || COALESCE(NEW.BALTYPE, 'NULL');
        END
        IF (NEW.BALTYPE1 IS DISTINCT FROM OLD.BALTYPE1) THEN
        BEGIN
            O = O || '; BALTYPE1=' || COALESCE(OLD.BALTYPE1, 'NULL');
            N = N || '; BALTYPE1=' || COALESCE(NEW.BALTYPE1, 'NULL');
        END
        IF (NEW.INITDBBALANCE IS DISTINCT FROM OLD.INITDBBALANCE) THEN
        BEGIN
            O = O || '; INITDBBALANCE=' || COALESCE(CAST(OLD.INITDBBALANCE AS VARCHAR(30)), 'NULL');
            N = N || '; INITDBBALANCE=' || COALESCE(CAST(NEW.INITDBBALANCE AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.INITCRBALANCE IS DISTINCT FROM OLD.INITCRBALANCE) THEN
        BEGIN
            O = O || '; INITCRBALANCE=' || COALESCE(CAST(OLD.INITCRBALANCE AS VARCHAR(30)), 'NULL');
            N = N || '; INITCRBALANCE=' || COALESCE(CAST(NEW.INITCRBALANCE AS VARCHAR(30)), 'NULL');
        END
        IF (NEW.ACCTYPE IS DISTINCT FROM OLD.ACCTYPE) THEN
        BEGIN
            O = O || '; ACCTYPE=' || COALESCE(OLD.ACCTYPE, 'NULL');
            N = N || '; ACCTYPE=' || COALESCE(NEW.ACCTYPE, 'NULL');
        END
        IF (NEW.ACCTYPE1 IS DISTINCT FROM OLD.ACCTYPE1) THEN
        BEGIN
            O = O || '; ACCTYPE1=' || COALESCE(OLD.ACCTYPE1, 'NULL');
            N = N || '; ACCTYPE1=' || COALESCE(NEW.ACCTYPE1, 'NULL');
        END
        IF (NEW.REGACC IS DISTINCT FROM OLD.REGACC) THEN
        BEGIN
            O = O || '; REGACC=' || COALESCE(CAST(OLD.REGACC AS VARCHAR(30)), 'NULL');
            N = N || '; REGACC=' || COALESCE(CAST(NEW.REGACC AS VARCHAR(30)), 'NULL');
        END
        IF (N = '') THEN
            EXIT;
        O = SUBSTRING(O FROM 3);
        N = SUBSTRING(N FROM 3);
    END
    INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, RECID, ACTION, OLDVALUES,
            NEWVALUES)
        VALUES (GEN_ID(GEN_AUDITID, 1), CURRENT_TIMESTAMP, CURRENT_USER, 'ACCOUNT',
            IIF(DELETING, OLD.ACCOUNT, NEW.ACCOUNT), IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), :O, :N);
END^

SET TERM ; ^
