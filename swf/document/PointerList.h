// A list of records with a capacity fixed at construction. The list owns the records it
// holds; a record offered to a full list is not stored and is discarded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class PointerList {
public:
    explicit PointerList(int32_t capacity = 256) : capacity_(capacity) { items_.reserve(static_cast<size_t>(capacity)); }

    // Stores the record when there is room; the result is the new count.
    int32_t Add(std::unique_ptr<T> item)
    {
        if (Count() < capacity_) items_.push_back(std::move(item));
        return Count();
    }

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    int32_t Capacity() const { return capacity_; }

    // The record at the index; null for any index outside 0..count-1. Through a const list
    // the record is read-only.
    T* At(int32_t index) { return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr; }
    const T* At(int32_t index) const
    {
        return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
    }

    // Takes the record out of the list, moving later ones down; null for other indexes.
    std::unique_ptr<T> RemoveAt(int32_t index)
    {
        if (index < 0 || index >= Count()) return nullptr;
        std::unique_ptr<T> item = std::move(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
        return item;
    }

    void Clear() { items_.clear(); }

    // Walking a const list gives each record as a pointer to const.
    class ConstIterator {
    public:
        explicit ConstIterator(typename std::vector<std::unique_ptr<T>>::const_iterator at) : at_(at) {}
        const T* operator*() const { return at_->get(); }
        ConstIterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const ConstIterator& other) const { return at_ == other.at_; }
        bool operator!=(const ConstIterator& other) const { return at_ != other.at_; }

    private:
        typename std::vector<std::unique_ptr<T>>::const_iterator at_;
    };
    ConstIterator begin() const { return ConstIterator(items_.begin()); }
    ConstIterator end() const { return ConstIterator(items_.end()); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

private:
    int32_t capacity_;
    std::vector<std::unique_ptr<T>> items_;
};
