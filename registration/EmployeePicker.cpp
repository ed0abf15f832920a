#include "Unit1.h"

#include "BusyCursor.h"
#include "PersonTable.h"
#include "TMyQuery.h"
#include "TRzComboBox.h"
#include "TRzEdit.h"

#include <memory>

void TForm1::RzComboBox1DropDown() {
    RzComboBox1->Clear();
    BusyCursor busy;
    const auto query = std::make_unique<TMyQuery>(this);
    query->Connection = MyConnection1;
    query->SQL.append(PersonTable::PickerListing(DB->text()));
    query->Open();
    FillComboFromQuery(RzComboBox1, PersonIds, *query, QStringLiteral("prs_id"),
                       QStringLiteral("prs_name"));
}

void FillComboFromQuery(TRzComboBox* combo, TIntDynVector& ids, TMyQuery& query,
                        const QString& idField, const QString& textField) {
    combo->Clear();
    query.Open();
    ids.resize(static_cast<std::size_t>(query.RecordCount()));
    // The entries are gathered first and handed to the box at once: one model reset instead
    // of one insertion per row keeps a six-figure staff quick to list.
    QStringList names;
    names.reserve(query.RecordCount());
    query.First();
    for (std::size_t i = 0; !query.Eof(); ++i) {
        ids[i] = query.FieldByName(idField).AsInteger();
        names.append(query.FieldByName(textField).AsString());
        query.Next();
    }
    combo->SetItems(names);
    combo->SetItemIndex(names.isEmpty() ? -1 : 0);
    query.Close();
}
