#pragma once

// A variable set for the length of a scope and given its old value back at the end, also
// when a RunError leaves the scope.

#include <utility>

namespace varlosk {

template <typename Value> class ScopedValue {
public:
  ScopedValue(Value& variable, Value value)
      : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
  ~ScopedValue() { variable_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

private:
  Value& variable_;
  Value saved_;
};

} // namespace varlosk
