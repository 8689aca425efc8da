/* The chat head's deleted flag, which the chat tools of the AI client filter on. */
ALTER TABLE AICHATHEAD ADD USUNIETY INTEGER DEFAULT 0;
