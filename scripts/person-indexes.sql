-- Converts the person table of an older site (the form of scripts/person-tables-mediumtext.sql) to
-- the form of scripts/person-tables.sql: the texts as VARCHAR, and one covering index per listing,
-- in the listing's order, so the server reads both straight from an index without sorting. The
-- program works the same with either form. Run inside the schema that holds dm_person; 255
-- characters hold any real name, position or login (ALTER fails on a longer value in strict mode,
-- the default, rather than cut it). A key of the site's own stays as it is.
ALTER TABLE dm_person
    MODIFY prs_name VARCHAR(255) NOT NULL DEFAULT '',
    MODIFY prs_position VARCHAR(255) NOT NULL DEFAULT '',
    MODIFY prs_login VARCHAR(255) NULL DEFAULT NULL,
    ADD KEY prs_picker (prs_exec, prs_name, prs_id),
    ADD KEY prs_directory (prs_exec, prs_name, prs_id, prs_position, prs_login);
