/* The operator context reads the subordinates inside a read-only transaction, as the CRM's
   own selectable procedure allows; a procedure that records its call cannot run there, so this
   one only selects. */

SET TERM ^ ;

ALTER PROCEDURE SP_SELOPERATORZYPODWLADNI (AIDOPERATORA INTEGER, ATRYB INTEGER)
RETURNS (OIDPODWLADNEGO INTEGER) AS
BEGIN
    FOR SELECT IDPODWLADNEGO FROM OPERATORZYPODWLADNI WHERE IDOPERATORA = :AIDOPERATORA ORDER BY IDPODWLADNEGO
        INTO :OIDPODWLADNEGO
    DO
        SUSPEND;
END^

SET TERM ; ^
