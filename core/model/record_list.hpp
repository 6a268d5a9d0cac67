#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <variant>
#include <vector>

namespace tamble::model {

/// An immutable list of shared records, stored as a 32-way trie so that replacing or appending one
/// record copies only the short path to it: a change to one entry among 100,000 copies about a
/// hundred pointers, and every other record (and every untouched branch) keeps its identity.
template <class T> class RecordList {
  public:
    using Ptr = std::shared_ptr<const T>;

    RecordList() = default;
    /// A list built in one pass, bottom up: full leaves, then branches over them.
    explicit RecordList(const std::vector<Ptr>& items) : size_(items.size()) {
        if (items.empty()) {
            return;
        }
        std::vector<NodePtr> level;
        for (std::size_t start = 0; start < items.size(); start += kWidth) {
            const auto stop =
                items.begin() + static_cast<std::ptrdiff_t>(std::min(start + kWidth, items.size()));
            level.push_back(std::make_shared<const Node>(
                Node{Leaf(items.begin() + static_cast<std::ptrdiff_t>(start), stop)}));
        }
        while (level.size() > 1) {
            std::vector<NodePtr> parents;
            for (std::size_t start = 0; start < level.size(); start += kWidth) {
                const auto stop =
                    level.begin() + static_cast<std::ptrdiff_t>(std::min(start + kWidth, level.size()));
                parents.push_back(std::make_shared<const Node>(
                    Node{Branch(level.begin() + static_cast<std::ptrdiff_t>(start), stop)}));
            }
            level = std::move(parents);
            shift_ += kBits;
        }
        root_ = level.front();
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const Ptr& operator[](std::size_t index) const {
        assert(index < size_ && "record index out of range");
        const Node* node = root_.get();
        for (int shift = shift_; shift > 0; shift -= kBits) {
            node = std::get<Branch>(node->cells)[(index >> shift) & kMask].get();
        }
        return std::get<Leaf>(node->cells)[index & kMask];
    }

    /// The list with the record at `index` replaced.
    RecordList set(std::size_t index, Ptr item) const {
        assert(index < size_ && "record index out of range");
        RecordList result = *this;
        result.root_ = setIn(root_, shift_, index, std::move(item));
        return result;
    }

    /// The list with the record appended.
    RecordList pushBack(Ptr item) const {
        RecordList result = *this;
        const std::size_t capacity = std::size_t{1} << (shift_ + kBits);
        if (!root_) {
            result.root_ = std::make_shared<const Node>(Node{Leaf{}});
        } else if (size_ == capacity) {
            // The trie is full: a new root holds the old one and a fresh path beside it.
            Branch branch;
            branch.push_back(root_);
            result.root_ = std::make_shared<const Node>(Node{std::move(branch)});
            result.shift_ = shift_ + kBits;
        }
        result.root_ = appendIn(result.root_, result.shift_, size_, std::move(item));
        result.size_ = size_ + 1;
        return result;
    }

    /// The list keeping only the records the predicate accepts, in order. Removal rebuilds the
    /// list; it is rare next to edits and appends.
    RecordList filter(const std::function<bool(const Ptr&)>& keep) const {
        std::vector<Ptr> kept;
        for (const Ptr& item : *this) {
            if (keep(item)) {
                kept.push_back(item);
            }
        }
        return RecordList(kept);
    }

    std::vector<Ptr> toVector() const { return std::vector<Ptr>(begin(), end()); }

    /// Whether both lists are the same stored value (not merely equal records).
    bool sameAs(const RecordList& other) const { return root_ == other.root_ && size_ == other.size_; }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Ptr;
        using difference_type = std::ptrdiff_t;
        using pointer = const Ptr*;
        using reference = const Ptr&;

        Iterator() = default;
        Iterator(const RecordList* list, std::size_t index) : list_(list), index_(index) {}
        const Ptr& operator*() const { return (*list_)[index_]; }
        const Ptr* operator->() const { return &(*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

      private:
        const RecordList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

  private:
    static constexpr int kBits = 5;
    static constexpr std::size_t kWidth = std::size_t{1} << kBits;
    static constexpr std::size_t kMask = (std::size_t{1} << kBits) - 1;

    struct Node;
    using NodePtr = std::shared_ptr<const Node>;
    using Leaf = std::vector<Ptr>;
    using Branch = std::vector<NodePtr>;
    struct Node {
        std::variant<Leaf, Branch> cells;
    };

    static NodePtr setIn(const NodePtr& node, int shift, std::size_t index, Ptr item) {
        Node copy = *node;
        if (shift == 0) {
            std::get<Leaf>(copy.cells)[index & kMask] = std::move(item);
        } else {
            auto& child = std::get<Branch>(copy.cells)[(index >> shift) & kMask];
            child = setIn(child, shift - kBits, index, std::move(item));
        }
        return std::make_shared<const Node>(std::move(copy));
    }

    static NodePtr appendIn(const NodePtr& node, int shift, std::size_t index, Ptr item) {
        Node copy = node ? *node : Node{shift == 0 ? std::variant<Leaf, Branch>(Leaf{}) : Branch{}};
        if (shift == 0) {
            std::get<Leaf>(copy.cells).push_back(std::move(item));
        } else {
            auto& branch = std::get<Branch>(copy.cells);
            const std::size_t slot = (index >> shift) & kMask;
            if (slot == branch.size()) {
                branch.push_back(nullptr);
            }
            branch[slot] = appendIn(branch[slot], shift - kBits, index, std::move(item));
        }
        return std::make_shared<const Node>(std::move(copy));
    }

    NodePtr root_;
    int shift_ = 0;
    std::size_t size_ = 0;
};

} // namespace tamble::model
