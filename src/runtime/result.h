// A value, or the number of the message that says why there is none.
#pragma once

namespace collect {

// `message` is 0 on success; otherwise a message number of the message table
// and `value` is meaningless.
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  int message = 0;

  bool ok() const { return message == 0; }
};

template <typename T>
Result<T> success(T value) {
  return Result<T>{value, 0};
}

template <typename T>
Result<T> failure(int message) {
  return Result<T>{T{}, message};
}

}  // namespace collect
