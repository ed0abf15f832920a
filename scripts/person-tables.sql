-- The person table as the program uses it, and a table that refers to its rows (a referenced
-- employee cannot be deleted). Run inside the target schema; the test bed and the demo both load it.
-- MEDIUMTEXT: names, positions and logins far longer than any real one must still fit whole.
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
