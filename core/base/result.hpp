#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tamble::base {

/// A short English description of why something could not be done; failures travel as values.
struct Error {
    std::string message;
};

/// Either a value or the Error that prevented it, so callers must look before they use the value.
template <class T> class Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const std::string& error() const { return std::get<Error>(state_).message; }

  private:
    std::variant<T, Error> state_;
};

} // namespace tamble::base
