-- The person table as the program uses it, and a table that refers to its rows (a referenced
-- employee cannot be deleted). Run inside the target schema; the test bed and the demo both load it.
-- The texts as VARCHAR, which holds any real name, position or login, and one covering index per
-- listing in the listing's order: the server reads the picker's and the directory's rows straight
-- from an index, without sorting them, at any size of the table. In strict mode, the default, a
-- longer text is refused rather than cut.
CREATE TABLE dm_person (
    prs_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    prs_name VARCHAR(255) NOT NULL DEFAULT '',
    prs_position VARCHAR(255) NOT NULL DEFAULT '',
    prs_exec INT NOT NULL DEFAULT 1,
    prs_reg INT NOT NULL DEFAULT 0,
    prs_login VARCHAR(255) NULL DEFAULT NULL,
    prs_password VARCHAR(64) NOT NULL DEFAULT '',
    KEY prs_picker (prs_exec, prs_name, prs_id),
    KEY prs_directory (prs_exec, prs_name, prs_id, prs_position, prs_login)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE dm_ref (
    ref_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    ref_prs INT NOT NULL,
    CONSTRAINT dm_ref_prs FOREIGN KEY (ref_prs) REFERENCES dm_person (prs_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;
