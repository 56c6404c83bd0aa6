#pragma once

// The module's declared variables and their current values for one game.
// Only declared variables exist: setting any other name does nothing and
// reading one gives null.

#include <cstdint>
#include <memory>
#include <string>

#include "data/json.h"
#include "data/list_records.h"
#include "data/ordered_map.h"
#include "engine/core/linked_map.h"
#include "engine/core/value.h"

namespace quillmoor {

class VariableStore {
  public:
    using Defs = OrderedMap<VariableDef>;

    // Every declared variable at its initial value, in declaration order. The
    // declarations are shared with the module.
    explicit VariableStore(std::shared_ptr<const Defs> defs);

    const Defs& defs() const { return *defs_; }
    const LinkedMap<std::string, Value>& values() const { return values_; }

    // The current value; null for an undeclared id.
    Value operator[](const std::string& id) const;

    // Converts to the declared type: bool takes the value's truth, string its
    // text form, int (and any unknown type) its integer reading.
    void set(const std::string& id, const Value& value);
    // set of n plus the current value's integer reading.
    void add(const std::string& id, std::int64_t n);
    void reset();

    // The values by id, in declaration order.
    Json toJson() const;
    // set of every entry whose value is not null, in the object's order.
    void loadJson(const Json& object);

    // A JSON value as a value of the condition language: objects, lists and
    // reals become their JSON text.
    static Value fromJsonValue(const Json& value);
    static Json toJsonValue(const Value& value);

  private:
    std::shared_ptr<const Defs> defs_;
    LinkedMap<std::string, Value> values_;
};

}  // namespace quillmoor
