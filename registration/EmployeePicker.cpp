#include "registration/Unit1.h"

#include "data/ArrivalPoll.h"
#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/StatementScanner.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "platform/BusyCursor.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"

#include <QAbstractItemView>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>

namespace {

int ColumnNamed(const QStringList& names, const QString& name) {
    if (const int column = IndexOfName(names, name); column >= 0)
        return column;
    throw EMyError(EMyError::Unsent,
                   QStringLiteral("Field '%1' not found").arg(name).toStdString());
}

// One column of the picker's listing as it streams in. While every cell is an integer written
// as it would be printed, the column keeps numbers (the ids: 4 bytes a row, parsed once); at the
// first other cell it turns to the cells' bytes, the numbers written back as the same digits.
class StreamedColumn {
public:
    // Bytes from the first cell on: the column the box shows while the rows come.
    void KeepBytes(PackedStringList& room) {
        numeric_ = false;
        bytes_ = std::move(room);
    }
    // While the rows come; see PackedStringList::GuardGrowth.
    const PackedStringList& Filling() const { return bytes_; }
    // `room`: taken by the first column that turns to bytes (the names, at their first row).
    void Add(const char* cell, unsigned long length, PackedStringList& room) {
        if (numeric_) {
            std::int32_t value = 0;
            const auto [end, error] = std::from_chars(cell, cell + (cell ? length : 0), value);
            if (cell && length && error == std::errc() && end == cell + length &&
                (length == 1 || (cell[0] != '0' && (cell[0] != '-' || cell[1] != '0')))) {
                numbers_.push_back(value);
                return;
            }
            bytes_ = std::move(room);
            Spill();
        }
        bytes_.Append(QByteArrayView(cell, cell ? qsizetype(length) : 0));
    }
    // The numbers, or nullopt for a column of other cells.
    std::optional<TIntDynVector> TakeNumbers() {
        if (!numeric_)
            return std::nullopt;
        return std::move(numbers_);
    }
    const PackedStringList& Bytes() {
        Spill();
        return bytes_;
    }
    PackedStringList TakeBytes() {
        Spill();
        return std::move(bytes_);
    }

private:
    void Spill() {
        if (!numeric_)
            return;
        numeric_ = false;
        bytes_.Reserve(static_cast<qsizetype>(numbers_.size()));
        char digits[16];
        for (const std::int32_t value : numbers_)
            bytes_.Append(QByteArrayView(
                digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
        TIntDynVector().swap(numbers_);
    }

    bool numeric_ = true;
    TIntDynVector numbers_;
    PackedStringList bytes_;
};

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
    PackedStringList room = RzComboBox1->TakeItems();
    BusyCursor busy;
    const auto query = std::make_unique<TMyQuery>(this);
    query->Connection = MyConnection1;
    query->SQL.append(PersonTable::PickerListing(schema));
    FillComboFromQuery(RzComboBox1, PersonIds, *query, QStringLiteral("prs_id"),
                       QStringLiteral("prs_name"), std::move(room), true);
    PersonIdsSchema = schema;
    if (!chosen)
        return;
    const auto at = std::find(PersonIds.begin(), PersonIds.end(), *chosen);
    if (at != PersonIds.end())
        RzComboBox1->SetItemIndex(static_cast<int>(at - PersonIds.begin()));
}

namespace {

// The names shown while they stream in: the request thread appends them, the box's thread reads
// those counted whole, each under the lock that the names' buffers move under.
struct LiveNames {
    std::mutex lock;
    std::atomic<int> whole{0};
    std::atomic<int> column{-1}; // the names' column, once the columns are known
    TextCodec codec;             // set with `column`
};

} // namespace

void FillComboFromQuery(TRzComboBox* combo, TIntDynVector& ids, TMyQuery& query,
                        const QString& idField, const QString& textField, PackedStringList room,
                        bool openList) {
    combo->Clear();
    // The rows go straight from the wire into one packed store per column, and the names'
    // buffer is handed to the box as it is: the listing is never held twice, and no string
    // object is made per employee. The names stay in the connection's character set and are
    // decoded only when the list shows them or type-ahead reads them.
    // With openList the names are shown and the list opened as they come, from a poll in the
    // loop that waits for them; should the listing fail, the list closes empty.
    std::vector<StreamedColumn> columns;
    // An id of another type could name two rows, and the registration would write both.
    query.IntegerColumns = {idField};
    LiveNames live;
    std::function<void(const QStringList&)> opened;
    if (openList)
        opened = [&](const QStringList& names) {
            const int text = IndexOfName(names, textField);
            if (text < 0)
                return; // raised at the end
            columns.resize(static_cast<std::size_t>(names.size()));
            room.GuardGrowth(&live.lock);
            columns[text].KeepBytes(room);
            live.codec = query.Connection->Codec();
            live.column.store(text, std::memory_order_release);
        };
    bool shownLive = false;
    ArrivalPoll poll([&] {
        const int text = live.column.load(std::memory_order_acquire);
        if (text < 0)
            return false;
        if (!shownLive) {
            shownLive = true;
            combo->ShowItemsLive([&live, &columns, text](int row, qsizetype maxBytes) {
                const std::lock_guard hold(live.lock);
                QByteArrayView bytes = columns[text].Filling().Bytes(row);
                if (maxBytes >= 0 && bytes.size() > maxBytes)
                    bytes.truncate(maxBytes);
                return live.codec.Decode(bytes.data(), static_cast<std::size_t>(bytes.size()));
            });
        }
        const int whole = live.whole.load(std::memory_order_acquire);
        const bool found = whole > combo->count();
        combo->GrowItems(whole);
        // Opened once it fills its height, which it takes from its entries as it opens.
        if (whole >= combo->maxVisibleItems() && !combo->view()->isVisible())
            combo->ShowListNow();
        return found;
    });
    const auto fill = [&columns, &room, &live](char** cells, const unsigned long* lengths,
                                               int count) {
        if (columns.empty())
            columns.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            columns[i].Add(cells[i], lengths[i], room);
        live.whole.store(live.whole.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    };
    // The box reads the names shown through `live` until it is given the list itself.
    auto abandonLive = qScopeGuard([&] {
        if (shownLive) {
            combo->hidePopup();
            combo->Clear();
        }
    });
    if (openList)
        poll.Start();
    const QStringList names = query.Stream(fill, opened);
    poll.Stop();
    const int id = ColumnNamed(names, idField);
    const int text = ColumnNamed(names, textField);
    if (columns.empty()) // no rows
        columns.resize(static_cast<std::size_t>(names.size()));
    if (id == text) // one column for both: the ids are read from its bytes
        columns[id].Bytes();
    if (std::optional<TIntDynVector> numbers = columns[id].TakeNumbers()) {
        ids = std::move(*numbers);
    } else {
        // NULL reads as 0, as TMyField::AsInteger has it (the packed column keeps no NULL mark,
        // so an empty value does too).
        const PackedStringList& values = columns[id].Bytes();
        ids.assign(static_cast<std::size_t>(values.Count()), 0);
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (const QByteArrayView value = values.Bytes(static_cast<int>(i)); !value.isEmpty())
                ids[i] = TMyField::ParseInteger(value, names.at(id));
    }
    PackedStringList entries = columns[text].TakeBytes();
    columns.clear();
    entries.GuardGrowth(nullptr);
    entries.Trim();
    const TextCodec codec = query.Connection->Codec();
    entries.SetDecoder([codec](QByteArrayView bytes) {
        return codec.Decode(bytes.data(), static_cast<std::size_t>(bytes.size()));
    });
    // The very names shown as they came, unless the set changed with the request's end.
    if (shownLive && codec.CharacterSet() == live.codec.CharacterSet() &&
        text == live.column.load())
        combo->KeepItems(std::move(entries));
    else
        combo->SetItems(std::move(entries));
    abandonLive.dismiss();
    combo->SetItemIndex(combo->count() ? 0 : -1);
}
