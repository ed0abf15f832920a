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
    // The names go into one packed buffer handed to the box at once: one model reset, and no
    // string object per employee. They stay in the connection's character set and are decoded
    // only when the list shows them or type-ahead reads them. Both columns are looked up once; a
    // field reads the current row.
    PackedStringList names([codec = query.Codec()](QByteArrayView bytes) {
        return codec.Decode(bytes.data(), static_cast<std::size_t>(bytes.size()));
    });
    names.Reserve(query.RecordCount());
    const TMyField id = query.FieldByName(idField);
    const TMyField text = query.FieldByName(textField);
    query.First();
    for (std::size_t i = 0; !query.Eof(); ++i) {
        ids[i] = id.AsInteger();
        names.Append(text.AsBytes());
        query.Next();
    }
    combo->SetItems(std::move(names));
    combo->SetItemIndex(combo->count() ? 0 : -1);
    query.Close();
}
