#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tamble::platform {

/// Why a file operation failed. `name` tells kinds the caller must tell apart
/// ("NotDownloadedError" for a cloud file not on this device yet, else empty); `message` is
/// the short text shown or logged.
struct FsError {
    std::string name;
    std::string message;
    std::string path;
};

/// A value or the FsError that prevented it.
template <class T> class FsResult {
  public:
    FsResult(T value) : state_(std::move(value)) {}
    FsResult(FsError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const FsError& error() const { return std::get<FsError>(state_); }

  private:
    std::variant<T, FsError> state_;
};

/// The result of an operation that yields nothing but may fail.
struct Done {};

} // namespace tamble::platform
