#pragma once
// Table2 and Table3: the tables of two and three indices a run sizes to its data.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace migrastat {

// Tables of two and three indices stored in one block, the last index
// innermost, sized once by the run that owns them. t[i][j] and t[i][j][k]
// read as they would on a built-in array: t[i] is a pointer to row i (Table2)
// or a view of plane i (Table3), so that a loop can hoist the row it walks.
// Every element starts at zero.
template <class T>
class Table2 {
  static_assert(!std::is_same_v<T, bool>, "a table of flags holds std::uint8_t");

 public:
  Table2() = default;
  Table2(std::size_t rows, std::size_t cols) { resize(rows, cols); }
  void resize(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    cells_.assign(rows * cols, T{});
  }
  T* operator[](std::size_t i) { return cells_.data() + i * cols_; }
  const T* operator[](std::size_t i) const { return cells_.data() + i * cols_; }
  T* data() { return cells_.data(); }
  const T* data() const { return cells_.data(); }
  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  std::size_t size() const { return cells_.size(); }
  void fill(const T& value) { cells_.assign(cells_.size(), value); }

 private:
  std::size_t rows_ = 0, cols_ = 0;
  std::vector<T> cells_;
};

// One plane of a Table3 (or any row-major block of rows of `stride`).
template <class T>
struct TablePlane {
  T* first;
  std::size_t stride;
  T* operator[](std::size_t j) const { return first + j * stride; }
  operator TablePlane<const T>() const requires(!std::is_const_v<T>) { return {first, stride}; }
};

template <class T>
class Table3 {
  static_assert(!std::is_same_v<T, bool>, "a table of flags holds std::uint8_t");

 public:
  Table3() = default;
  Table3(std::size_t n0, std::size_t n1, std::size_t n2) { resize(n0, n1, n2); }
  void resize(std::size_t n0, std::size_t n1, std::size_t n2) {
    n0_ = n0;
    n1_ = n1;
    n2_ = n2;
    cells_.assign(n0 * n1 * n2, T{});
  }
  TablePlane<T> operator[](std::size_t i) { return {cells_.data() + i * n1_ * n2_, n2_}; }
  TablePlane<const T> operator[](std::size_t i) const { return {cells_.data() + i * n1_ * n2_, n2_}; }
  T* data() { return cells_.data(); }
  const T* data() const { return cells_.data(); }
  std::size_t size() const { return cells_.size(); }
  std::size_t planes() const { return n0_; }
  std::size_t rows() const { return n1_; }
  std::size_t cols() const { return n2_; }
  void fill(const T& value) { cells_.assign(cells_.size(), value); }

 private:
  std::size_t n0_ = 0, n1_ = 0, n2_ = 0;
  std::vector<T> cells_;
};

}  // namespace migrastat
