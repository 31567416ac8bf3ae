/*
 * Keeps a QButtonGroup beside two parallel vectors, buttons_ and ids_, in which each button's
 * group id is its position, so the group's checked id is the item index and ids_ turns it into the
 * caller's id. Clicks reach callers as itemClicked with that position.
 */
#include "client/controls/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvena {

RadioGroup::RadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  group_ = new QButtonGroup(this);
  // Options close together: a panel of them stays low.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::itemClicked);
}

void RadioGroup::clear() {
  // Each button leaves the group before it is deleted; positions start again at 0 after clear.
  for (QRadioButton* b : buttons_) {
    group_->removeButton(b);
    delete b;
  }
  buttons_.clear();
  ids_.clear();
}

void RadioGroup::addItem(const QString& text, int id) {
  auto* b = new QRadioButton(text, this);
  const int position = static_cast<int>(buttons_.size());
  // The group id is the position, never the caller's id, which is kept at the same position in
  // ids_.
  group_->addButton(b, position);
  layout()->addWidget(b);
  buttons_.push_back(b);
  ids_.push_back(id);
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < count()) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
  // while every button is unchecked and then restored.
  group_->setExclusive(false);
  for (QRadioButton* b : buttons_) b->setChecked(false);
  group_->setExclusive(true);
}

int RadioGroup::selectedId() const {
  const int i = itemIndex();
  // Example: items added with ids 10 and 20, second chosen: index 1, so 20.
  return i >= 0 ? ids_[static_cast<std::size_t>(i)] : 0;
}

QString RadioGroup::selectedText() const {
  const int i = itemIndex();
  return i >= 0 ? buttons_[static_cast<std::size_t>(i)]->text() : QString();
}

QRadioButton* RadioGroup::button(int index) const {
  return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace korvena
