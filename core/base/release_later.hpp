#pragma once

#include <memory>
#include <utility>

namespace tamble::base {

/// Something handed over to be destroyed elsewhere.
class Releasable {
  public:
    virtual ~Releasable() = default;
};

/// Destroys `object` on a thread of its own, soon: for the large trees a write or an edit drops
/// (a long note's previous version), whose freeing would otherwise hold up the thread that
/// dropped them. Whatever is still waiting when the program ends is destroyed then.
void releaseLater(std::unique_ptr<Releasable> object);

template <class T> void releaseLater(T object) {
    struct Held : Releasable {
        explicit Held(T value) : value(std::move(value)) {}
        T value;
    };
    releaseLater(std::unique_ptr<Releasable>(std::make_unique<Held>(std::move(object))));
}

} // namespace tamble::base
