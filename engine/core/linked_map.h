#pragma once

// Maps and sets that remember the order in which their keys first came, for
// runtime state whose JSON forms and loops follow that order (changed tiles,
// carried items, once-keys). Unlike OrderedMap they also forget keys, each in
// constant time. Entries never move in memory while they are kept.

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace quillmoor {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LinkedMap {
  public:
    using Entry = std::pair<const Key, Value>;

    LinkedMap() = default;
    LinkedMap(const LinkedMap& other) { *this = other; }
    LinkedMap(LinkedMap&&) noexcept = default;
    LinkedMap& operator=(const LinkedMap& other) {
        if (this == &other) return *this;
        clear();
        for (const Entry& entry : other)
            put(entry.first, entry.second);
        return *this;
    }
    LinkedMap& operator=(LinkedMap&&) noexcept = default;

    // Inserts at the end, or replaces the value of a kept key in its place.
    // Returns true when the key was new.
    bool put(const Key& key, Value value) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            found->second->second = std::move(value);
            return false;
        }
        entries_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(entries_.end()));
        return true;
    }

    // The value of the key, made with Value{} at the end when the key is new.
    Value& operator[](const Key& key) {
        auto found = index_.find(key);
        if (found != index_.end()) return found->second->second;
        entries_.emplace_back(key, Value{});
        index_.emplace(key, std::prev(entries_.end()));
        return entries_.back().second;
    }

    const Value* find(const Key& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    Value* find(const Key& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    bool contains(const Key& key) const { return index_.count(key) != 0; }

    // Returns true when the key was kept.
    bool erase(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        entries_.erase(found->second);
        index_.erase(found);
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Same entries in the same order.
    bool operator==(const LinkedMap& other) const { return entries_ == other.entries_; }

  private:
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

template <typename Key, typename Hash = std::hash<Key>>
class LinkedSet {
  public:
    LinkedSet() = default;
    LinkedSet(const LinkedSet& other) { *this = other; }
    LinkedSet(LinkedSet&&) noexcept = default;
    LinkedSet& operator=(const LinkedSet& other) {
        if (this == &other) return *this;
        clear();
        for (const Key& key : other)
            insert(key);
        return *this;
    }
    LinkedSet& operator=(LinkedSet&&) noexcept = default;

    // Returns true when the key was new; a repeated key keeps its first place.
    bool insert(const Key& key) {
        if (index_.count(key) != 0) return false;
        keys_.push_back(key);
        index_.emplace(key, std::prev(keys_.end()));
        return true;
    }
    bool contains(const Key& key) const { return index_.count(key) != 0; }
    bool erase(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        keys_.erase(found->second);
        index_.erase(found);
        return true;
    }
    void clear() {
        keys_.clear();
        index_.clear();
    }

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    auto begin() const { return keys_.begin(); }
    auto end() const { return keys_.end(); }

    bool operator==(const LinkedSet& other) const { return keys_ == other.keys_; }

  private:
    std::list<Key> keys_;
    std::unordered_map<Key, typename std::list<Key>::const_iterator, Hash> index_;
};

}  // namespace quillmoor
