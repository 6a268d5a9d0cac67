#pragma once

#include <memory>
#include <utility>

namespace tamble::base {

/// A value its copies share until one of them changes it: copying costs a reference count, not a
/// copy of the value. For large values handed out by copy and seldom changed. Copies may move
/// between threads; a change copies the value first unless this is its only holder.
template <class T> class SharedValue {
  public:
    SharedValue() : value_(std::make_shared<T>()) {}
    SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    operator const T&() const { return *value_; }

    /// The value, for changing: this copy's own from now on.
    T& edit() {
        if (value_.use_count() > 1) {
            value_ = std::make_shared<T>(*value_);
        }
        return *value_;
    }

  private:
    std::shared_ptr<T> value_;
};

} // namespace tamble::base
