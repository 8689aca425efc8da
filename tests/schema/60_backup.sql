/* The attachment columns the attachments task reads and writes: SYNC 1 to be written out to a
   file, 2 or 3 to be read back; STATUS null or 0 waiting, 1 failed; DATAWPISU the entry date;
   USUNIETY and DATAWPISU come with the data views' schema. */
ALTER TABLE ZALACZNIKI ADD SYNC INTEGER, ADD STATUS INTEGER;
