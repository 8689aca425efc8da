/* The mailbox window's assignments, flags and notes per message (POCZTAPRZYP_ID numbers them). */
CREATE TABLE POCZTAPRZYP (
    ID               INTEGER NOT NULL,
    UIDL             VARCHAR(100),
    EMAIL            VARCHAR(250),
    IDPRZYPISANEGO   INTEGER,
    IDOPERATORAMOD   INTEGER,
    DATAMOD          DATE,
    TEMAT            VARCHAR(250),
    DATAWIADOMOSCI   DATE,
    NADAWCA          VARCHAR(250),
    IDKOLORU         INTEGER,
    INFO             VARCHAR(1000),
    CONSTRAINT PK_POCZTAPRZYP PRIMARY KEY (ID)
);
