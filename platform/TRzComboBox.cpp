#include "platform/TRzComboBox.h"

#include "platform/FlatFrameStyle.h"
#include "platform/Guard.h"
#include "platform/UniformRowList.h"

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

namespace {

// The plain list below the box: the styles' menu-like popup measures every entry before it
// opens, which takes seconds with a staff of a hundred thousand.
class ListPopupStyle : public FlatFrameStyle {
public:
    using FlatFrameStyle::FlatFrameStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return FlatFrameStyle::styleHint(hint, option, widget, returnData);
    }
};

// Entries of equal names are told apart by their place in the list.
class PositionedEntries : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::AccessibleDescriptionRole)
            return QStringLiteral("%1 из %2").arg(index.row() + 1).arg(rowCount());
        return QIdentityProxyModel::data(index, role);
    }
};

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TRzComboBox::ItemHeight};
    }
};

} // namespace

TRzComboBox::TRzComboBox(QWidget* parent)
    : QComboBox(parent), entries(new PackedStringListModel(this)) {
    setEditable(false);
    // The box's size never depends on its entries, so filling never measures them.
    setSizeAdjustPolicy(AdjustToMinimumContentsLengthWithIcon);

    auto* style = new ListPopupStyle;
    style->setParent(this);
    setStyle(style);

    setView(new UniformRowList(ItemHeight));
    auto* positioned = new PositionedEntries(this);
    positioned->setSourceModel(entries);
    setModel(positioned);
    setItemDelegate(new FixedHeightDelegate(this));
    // The popup was first made for the default style's menu-like list, which scrolls by arrows
    // and turns the scroll bar off; a plain list shows one whenever it holds more than it shows.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TRzComboBox::Clear() {
    entries->SetEntries({});
    setCurrentIndex(-1);
}

PackedStringList TRzComboBox::TakeItems() {
    PackedStringList items = entries->TakeEntries();
    setCurrentIndex(-1);
    items.Clear();
    return items;
}

void TRzComboBox::SetItems(PackedStringList items) {
    entries->SetEntries(std::move(items));
    setCurrentIndex(-1);
}

void TRzComboBox::ShowItemsLive(PackedStringListModel::LiveRow row) {
    entries->ShowLive(std::move(row));
    setCurrentIndex(-1);
}

void TRzComboBox::GrowItems(int count) {
    entries->Grow(count);
}

void TRzComboBox::KeepItems(PackedStringList items) {
    entries->Keep(std::move(items));
}

void TRzComboBox::ShowListNow() {
    QComboBox::showPopup();
}

// A list that opened while OnDropDown read its entries is opened again: it then selects and
// shows the entry chosen at the end.
void TRzComboBox::showPopup() {
    if (OnDropDown)
        GuardedAction(OnDropDown)();
    QComboBox::showPopup();
}
