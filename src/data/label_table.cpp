/*
 * Numbers distinct labels from 1 by keeping a map and a vector in step.
 */
#include "data/label_table.h"

namespace migrastat {

int LabelTable::add(std::string_view label) {
  // A known label keeps its index; count() + 1 is used only for a new one.
  auto [it, inserted] = index_.try_emplace(std::string(label), count() + 1);
  if (inserted) labels_.emplace_back(label);
  return it->second;
}

int LabelTable::find(std::string_view label) const {
  auto it = index_.find(std::string(label));
  return it == index_.end() ? 0 : it->second;
}

const std::string* LabelTable::labelAt(int index) const {
  if (index < 1 || index > count()) return nullptr;
  return &labels_[static_cast<std::size_t>(index - 1)];
}

}  // namespace migrastat
