#pragma once

// A map that keeps insertion order, as module authors expect their records to
// come back in the order they wrote them. Replacing a key keeps its place.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillmoor {

template <typename Value>
class OrderedMap {
  public:
    using Entry = std::pair<std::string, Value>;

    // Inserts, or replaces the value of an existing key at that key's place.
    // Returns true when the key was new.
    bool put(std::string key, Value value) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            entries_[found->second].second = std::move(value);
            return false;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), std::move(value));
        return true;
    }

    const Value* find(const std::string& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }
    Value* find(const std::string& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace quillmoor
