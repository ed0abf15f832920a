#pragma once

#include <QString>

#include <cstdint>

class BareClient;

// Creates `schema` afresh with the program's tables and fills dm_person with `rows` active
// employees: Cyrillic names of about 30 characters, positions, every third one registered.
// `indexed`: then turned into the form for large tables (scripts/person-indexes.sql).
void FillPersons(BareClient& admin, const QString& schema, std::int64_t rows, bool indexed);

// The name of an added employee that sorts after every generated one (no generated name starts
// with "Я").
QString AddedName(int serial);
