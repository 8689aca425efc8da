/* What the scripts' database functions number and write: the modification log (its generator
   MODYFIKACJE_ID is in 01_tables.sql), the database's own id and the number generators of the
   numbered records (ZADANIA, INWESTYCJA, KORESPONDENCJADZIENNIK, ZAMHEAD, DOKUMENTY) and of
   shipments. */

/* One change of a record: the action, the table's number, the record's id, who and when. */
CREATE TABLE MODYFIKACJE (
    ID           INTEGER NOT NULL,
    TYPAKCJI     INTEGER,
    NRTABELI     INTEGER,
    IDWTABELI    INTEGER,
    IDOPERATORA  INTEGER,
    DATAWPISU    DATE,
    CONSTRAINT PK_MODYFIKACJE PRIMARY KEY (ID)
);

CREATE GENERATOR BAZA_ID;            /* the database's own id */
CREATE GENERATOR NR_ZADANIA;
CREATE GENERATOR NR_INWESTYCJI;
CREATE GENERATOR NR_KORESPONDENCJI;
CREATE GENERATOR NR_ZAMOWIENIA;
CREATE GENERATOR NR_DOKUMENTU;
CREATE GENERATOR NR_WYSYLKI;

SET TERM ^ ;

CREATE TRIGGER MODYFIKACJE_BI FOR MODYFIKACJE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(MODYFIKACJE_ID, 1);
END^

SET TERM ; ^
