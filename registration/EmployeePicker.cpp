#include "Unit1.h"

#include "BusyCursor.h"
#include "PersonTable.h"
#include "TMyQuery.h"
#include "TRzComboBox.h"
#include "TRzEdit.h"

#include <algorithm>
#include <memory>
#include <optional>

// The operator's choice survives the refill: the employee selected before (by prs_id, and only
// within the same schema) stays selected at his new place. Else the first entry is.
void TForm1::RzComboBox1DropDown() {
    const QString schema = DB->text();
    const int index = RzComboBox1->ItemIndex();
    std::optional<std::int32_t> chosen;
    if (index >= 0 && static_cast<std::size_t>(index) < PersonIds.size() &&
        schema == PersonIdsSchema)
        chosen = PersonIds[static_cast<std::size_t>(index)];
    RzComboBox1->Clear();
    BusyCursor busy;
    const auto query = std::make_unique<TMyQuery>(this);
    query->Connection = MyConnection1;
    query->SQL.append(PersonTable::PickerListing(schema));
    query->Open();
    FillComboFromQuery(RzComboBox1, PersonIds, *query, QStringLiteral("prs_id"),
                       QStringLiteral("prs_name"));
    PersonIdsSchema = schema;
    if (!chosen)
        return;
    const auto at = std::find(PersonIds.begin(), PersonIds.end(), *chosen);
    if (at != PersonIds.end())
        RzComboBox1->SetItemIndex(static_cast<int>(at - PersonIds.begin()));
}

void FillComboFromQuery(TRzComboBox* combo, TIntDynVector& ids, TMyQuery& query,
                        const QString& idField, const QString& textField) {
    combo->Clear();
    query.Open();
    ids.resize(static_cast<std::size_t>(query.RecordCount()));
    // The names go into one packed buffer handed to the box at once: one model reset, and no
    // string object per employee. Both columns are looked up once; a field reads the current row.
    PackedStringList names;
    names.Reserve(query.RecordCount());
    const TMyField id = query.FieldByName(idField);
    const TMyField text = query.FieldByName(textField);
    query.First();
    for (std::size_t i = 0; !query.Eof(); ++i) {
        ids[i] = id.AsInteger();
        names.Append(text.AsString());
        query.Next();
    }
    combo->SetItems(std::move(names));
    combo->SetItemIndex(combo->count() ? 0 : -1);
    query.Close();
}
