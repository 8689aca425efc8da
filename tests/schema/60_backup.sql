/* The attachment columns the attachments task reads and writes: SYNC 1 to be written out to a
   file, 2 or 3 to be read back; STATUS null or 0 waiting, 1 failed; DATAWPISU the entry date. */
ALTER TABLE ZALACZNIKI ADD SYNC INTEGER, ADD STATUS INTEGER, ADD USUNIETY INTEGER DEFAULT 0 NOT NULL,
    ADD DATAWPISU DATE;
