#pragma once

#include "platform/PackedStringListModel.h"

#include <QComboBox>

#include <functional>

// A drop-down list the operator cannot type into. OnDropDown runs, through the guard, each time
// the list is about to open and before it is shown. Entries stay in the order they are given.
class TRzComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 13;

    explicit TRzComboBox(QWidget* parent = nullptr);

    std::function<void()> OnDropDown;

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }

    void Clear(); // entries, text and selection
    // Clear, handing back the entries' list emptied, its room kept for the next fill.
    PackedStringList TakeItems();
    void SetItems(PackedStringList items); // replaces every entry at once; selects none
    // Entries shown as they come while they are read on another thread (see
    // PackedStringListModel::ShowLive); KeepItems ends it with the very entries shown, SetItems
    // or Clear with others.
    void ShowItemsLive(PackedStringListModel::LiveRow row);
    void GrowItems(int count);
    void KeepItems(PackedStringList items);
    // The list opened now, from within OnDropDown, with the entries in so far.
    void ShowListNow();

    void showPopup() override;

private:
    PackedStringListModel* entries;
};
