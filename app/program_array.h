// The program's arrays: indexed from 1, a two-dimensional one column first. An index out of
// range is internal fault 1, which ends the program.
#pragma once

#include <string>
#include <vector>

namespace tvapp {

[[noreturn]] void ArrayIndexFault();

template <typename T>
class ProgramArray {
 public:
  // One dimension of n elements, or columns x rows; every element gets its initial value.
  void Redim(int n) {
    columns_ = 0;
    rows_ = n;
    items_.assign(static_cast<size_t>(n), T{});
  }
  void Redim(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    items_.assign(static_cast<size_t>(columns) * rows, T{});
  }
  // No elements and no shape.
  void Clear() {
    items_.clear();
    items_.shrink_to_fit();
    columns_ = rows_ = 0;
  }
  void Append(T value) {
    items_.push_back(std::move(value));
    rows_ = static_cast<int>(items_.size());
    columns_ = 0;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  T& operator()(int i) {
    if (i < 1 || i > Count()) ArrayIndexFault();
    return items_[i - 1];
  }
  T& operator()(int column, int row) {
    if (columns_ == 0 || column < 1 || column > columns_ || row < 1 || row > rows_)
      ArrayIndexFault();
    return items_[static_cast<size_t>(column - 1) * rows_ + (row - 1)];
  }
  const T& operator()(int i) const { return const_cast<ProgramArray&>(*this)(i); }
  const T& operator()(int c, int r) const { return const_cast<ProgramArray&>(*this)(c, r); }

 private:
  std::vector<T> items_;
  int columns_ = 0;
  int rows_ = 0;
};

using TextArray = ProgramArray<std::string>;

}  // namespace tvapp
