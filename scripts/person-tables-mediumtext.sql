-- The person table in the form an older site may have: the texts as MEDIUMTEXT, a prefix key on
-- the name and no covering index, so the server sorts the rows (filesort) for every listing. The
-- program works the same with it; scripts/person-indexes.sql converts it to the form of
-- scripts/person-tables.sql. The tests and the benchmark load it beside that one, and the tests of
-- names of megabytes need it: MEDIUMTEXT holds 16 MiB.
CREATE TABLE dm_person (
    prs_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    prs_name MEDIUMTEXT NOT NULL DEFAULT '',
    prs_position MEDIUMTEXT NOT NULL DEFAULT '',
    prs_exec INT NOT NULL DEFAULT 1,
    prs_reg INT NOT NULL DEFAULT 0,
    prs_login MEDIUMTEXT NULL DEFAULT NULL,
    prs_password VARCHAR(64) NOT NULL DEFAULT '',
    KEY prs_name_key (prs_name(100))
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE dm_ref (
    ref_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    ref_prs INT NOT NULL,
    CONSTRAINT dm_ref_prs FOREIGN KEY (ref_prs) REFERENCES dm_person (prs_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;
