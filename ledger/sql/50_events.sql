/* Workstations learn of each other's work: every committed change of transactions or accounts
   posts an event to all connections listening for it (the accounts window then refreshes its
   balances). A transaction posts each event once, however many rows it changed. */

SET TERM ^ ;

CREATE TRIGGER TRANSACT_EVENTS FOR TRANSACT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100
AS
BEGIN
    POST_EVENT 'VESK_TRANSACT';
END^

CREATE TRIGGER ACCOUNT_EVENTS FOR ACCOUNT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100
AS
BEGIN
    POST_EVENT 'VESK_ACCOUNT';
END^

SET TERM ; ^
