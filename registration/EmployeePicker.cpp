#include "registration/Unit1.h"

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/StatementScanner.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "platform/BusyCursor.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

int ColumnNamed(const QStringList& names, const QString& name) {
    if (const int column = IndexOfName(names, name); column >= 0)
        return column;
    throw EMyError(EMyError::Unsent,
                   QStringLiteral("Field '%1' not found").arg(name).toStdString());
}

} // namespace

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
    // The rows go straight from the wire into one packed buffer per column, and the names'
    // buffer is handed to the box as it is: the listing is never held twice, and no string
    // object is made per employee. The names stay in the connection's character set and are
    // decoded only when the list shows them or type-ahead reads them.
    std::vector<PackedStringList> columns;
    const QStringList names =
        query.Stream([&columns](char** cells, const unsigned long* lengths, int count) {
            if (columns.empty())
                columns.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                columns[i].Append(QByteArrayView(cells[i], cells[i] ? qsizetype(lengths[i]) : 0));
        });
    const int id = ColumnNamed(names, idField);
    const int text = ColumnNamed(names, textField);
    if (columns.empty()) // no rows
        columns.resize(static_cast<std::size_t>(names.size()));
    // NULL reads as 0, as TMyField::AsInteger has it (the packed column keeps no NULL mark, so
    // an empty value does too).
    ids.assign(static_cast<std::size_t>(columns[id].Count()), 0);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (const QByteArrayView value = columns[id].Bytes(static_cast<int>(i)); !value.isEmpty())
            ids[i] = TMyField::ParseInteger(value, names.at(id));
    PackedStringList entries = std::move(columns[text]);
    columns.clear();
    const TextCodec codec = query.Connection->Codec();
    entries.SetDecoder([codec](QByteArrayView bytes) {
        return codec.Decode(bytes.data(), static_cast<std::size_t>(bytes.size()));
    });
    combo->SetItems(std::move(entries));
    combo->SetItemIndex(combo->count() ? 0 : -1);
}
