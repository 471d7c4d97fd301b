/* Document numbers, kept on the server so that two workstations never give one number twice.
   A document inserted without a number (NULL or spaces only) takes its type's LASTNUMBER + 1,
   written as a whole number ("42"), and LASTNUMBER takes it. A number typed by hand stays as
   typed; when it is a whole number above LASTNUMBER, LASTNUMBER moves up to it, so that the
   next number given does not repeat it. Deleting a document never lowers LASTNUMBER.

   LASTNUMBER is moved in an autonomous transaction of its own that commits at once: the row of
   the type is held for a moment, never for the whole transaction of the insert, so two
   workstations saving documents of one type never wait for each other's commit, and documents
   of other types never meet it. A number given to an insert that is rolled back afterwards is
   not given again (the numbers have a gap there, never a repetition). */
CREATE EXCEPTION E_DOC_NUMBER 'Номер документа не выдан';

SET TERM ^ ;

/* The whole number a document's number stands for: digits only (spaces around them allowed),
   at most 15 of them, so that LASTNUMBER (a double) holds it exactly; NULL for any other text. */
CREATE FUNCTION DOC_NUMBER_VALUE (NUM VARCHAR(20)) RETURNS BIGINT
AS
DECLARE T VARCHAR(20);
BEGIN
    T = TRIM(NUM);
    IF (T IS NULL OR CHAR_LENGTH(T) > 15 OR NOT (T SIMILAR TO '[0-9]+')) THEN
        RETURN NULL;
    RETURN CAST(T AS BIGINT);
END^

/* Moves LASTNUMBER of the document type DOCTYPE: with TYPED NULL one up (the number given is
   returned in NUM), else up to TYPED when it is below. NUM is NULL when there is no such type.
   A type this transaction made or changed itself is moved in it (an autonomous transaction
   would wait for this very one); any other in a short autonomous transaction. When another
   one moved it meanwhile (an update conflict after the wait), the move is simply made again on
   what that one committed. It waits for a row held longer (the type being changed elsewhere)
   as long as the transaction's lock timeout, then refuses; without a lock timeout it waits
   until that change ends. */
CREATE PROCEDURE DOC_NUMBER_TAKE (DOCTYPE INTEGER, TYPED BIGINT)
RETURNS (NUM BIGINT)
AS
DECLARE TIMEOUT INTEGER;
DECLARE STARTED TIMESTAMP;
DECLARE TRIES INTEGER = 0;
DECLARE DONE SMALLINT = 0;
DECLARE LAST DOUBLE PRECISION;
DECLARE NAME VARCHAR(80);
BEGIN
    SELECT LASTNUMBER, NAME FROM DOCTYPE WHERE DOCTID = :DOCTYPE INTO :LAST, :NAME;
    IF (NAME IS NULL) THEN
        EXIT;
    IF (TYPED IS NULL AND COALESCE(LAST, 0) >= 999999999999999) THEN
        EXCEPTION E_DOC_NUMBER 'Номера документов типа «' || NAME || '» исчерпаны: последний '
            || 'выданный номер ' || IIF(LAST < 1E18, CAST(CAST(LAST AS BIGINT) AS VARCHAR(20)),
                CAST(LAST AS VARCHAR(30))) || ', а номер '
            || 'выдается не длиннее 15 цифр. Введите номер документа сами или уменьшите '
            || 'последний номер в типе документа.';
    IF (EXISTS (SELECT 1 FROM DOCTYPE WHERE DOCTID = :DOCTYPE
        AND RDB$RECORD_VERSION = CURRENT_TRANSACTION)) THEN
    BEGIN
        IF (TYPED IS NULL) THEN
            UPDATE DOCTYPE SET LASTNUMBER = MAXVALUE(FLOOR(COALESCE(LASTNUMBER, 0)), 0) + 1
                WHERE DOCTID = :DOCTYPE RETURNING LASTNUMBER INTO :NUM;
        ELSE
            UPDATE DOCTYPE SET LASTNUMBER = :TYPED
                WHERE DOCTID = :DOCTYPE AND COALESCE(LASTNUMBER, 0) < :TYPED;
        EXIT;
    END
    TIMEOUT = CAST(RDB$GET_CONTEXT('SYSTEM', 'LOCK_TIMEOUT') AS INTEGER);
    STARTED = CAST('NOW' AS TIMESTAMP);
    WHILE (DONE = 0) DO
    BEGIN
        TRIES = TRIES + 1;
        BEGIN
            IN AUTONOMOUS TRANSACTION DO
            BEGIN
                IF (TYPED IS NULL) THEN
                    UPDATE DOCTYPE SET LASTNUMBER = MAXVALUE(FLOOR(COALESCE(LASTNUMBER, 0)), 0) + 1
                        WHERE DOCTID = :DOCTYPE RETURNING LASTNUMBER INTO :NUM;
                ELSE
                    UPDATE DOCTYPE SET LASTNUMBER = :TYPED
                        WHERE DOCTID = :DOCTYPE AND COALESCE(LASTNUMBER, 0) < :TYPED;
            END
            DONE = 1;
            WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, GDSCODE DEADLOCK,
                 GDSCODE LOCK_TIMEOUT DO
            BEGIN
                /* Without a wait (NO WAIT) a held row is tried a bounded number of times. */
                IF ((TIMEOUT = 0 AND TRIES >= 1000) OR (TIMEOUT > 0
                    AND DATEDIFF(MILLISECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP))
                        >= TIMEOUT * 1000)) THEN
                    EXCEPTION E_DOC_NUMBER 'Номер документа не выдан: тип документа «' || NAME
                        || '» сейчас изменяет другой пользователь. Повторите сохранение, '
                        || 'когда он закончит, или введите номер сами.';
            END
        END
    END
END^

/* After the rules (DOCUMENT_RULES), so that a document they refuse takes no number. */
CREATE TRIGGER DOCUMENT_NUMBER FOR DOCUMENT ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
DECLARE N BIGINT;
BEGIN
    IF (INSERTING AND COALESCE(TRIM(NEW.NUMBER), '') = '') THEN
    BEGIN
        EXECUTE PROCEDURE DOC_NUMBER_TAKE(NEW.TYPE, NULL) RETURNING_VALUES :N;
        /* No such type: the number stays blank, and the type's key says what is wrong. */
        NEW.NUMBER = COALESCE(CAST(N AS VARCHAR(20)), COALESCE(NEW.NUMBER, ''));
        EXIT;
    END
    IF (UPDATING AND NEW.NUMBER IS NOT DISTINCT FROM OLD.NUMBER
        AND NEW.TYPE IS NOT DISTINCT FROM OLD.TYPE) THEN
        EXIT;
    N = DOC_NUMBER_VALUE(NEW.NUMBER);
    IF (N IS NULL) THEN
        EXIT;
    IF (EXISTS (SELECT 1 FROM DOCTYPE WHERE DOCTID = NEW.TYPE AND COALESCE(LASTNUMBER, 0) < :N))
    THEN
        EXECUTE PROCEDURE DOC_NUMBER_TAKE(NEW.TYPE, N) RETURNING_VALUES :N;
END^

SET TERM ; ^
