#pragma once
// Tables of labels: text to dense index and back.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace migrastat {

// Text label -> dense 1-based index, issued in order of first addition, with
// the reverse lookup. Labels compare as exact byte strings.
class LabelTable {
 public:
  // Index of the label, adding it with the next index when it is new.
  int add(std::string_view label);
  // Index of the label, or 0 when it is not in the table.
  int find(std::string_view label) const;
  // The label with that index, or nullptr when no label has it.
  const std::string* labelAt(int index) const;
  int count() const { return static_cast<int>(labels_.size()); }

 private:
  std::unordered_map<std::string, int> index_;
  std::vector<std::string> labels_;
};

}  // namespace migrastat
