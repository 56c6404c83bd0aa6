/*
 * Keeps one typed value per declared variable and turns those values into JSON and back. The
 * constructor and reset fill the store from the declarations, and later writes, whether from add
 * or from a loaded object, go through set, which converts to the declared type.
 */
#include "engine/model/variable_store.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "data/int_math.h"
#include "data/json_node.h"
#include "engine/core/expr.h"

namespace quillmoor {
namespace {

Value initialValue(const VariableDef& def) {
    return std::visit([](const auto& v) { return Value(v); }, def.initial);
}

}  // namespace

VariableStore::VariableStore(std::shared_ptr<const Defs> defs) : defs_(std::move(defs)) {
    reset();
}

Value VariableStore::operator[](const std::string& id) const {
    const Value* value = values_.find(id);
    return value ? *value : Value(Null{});
}

void VariableStore::set(const std::string& id, const Value& value) {
    const VariableDef* def = defs_->find(id);
    // Dropping undeclared ids here is what keeps the store's keys equal to the declared ones, also
    // for entries of a loaded object.
    if (def == nullptr) return;
    if (def->type == "bool") {
        values_.put(id, Value(Expr::truthy(value)));
    } else if (def->type == "string") {
        values_.put(id, Value(Expr::text(value)));
    } else {
        values_.put(id, Value(Expr::asInt(value)));
    }
}

// The sum passes through set, so it ends in the declared type: a bool variable keeps only the
// truth of the sum.
void VariableStore::add(const std::string& id, std::int64_t n) {
    set(id, Value(saturatingAdd(n, Expr::asInt((*this)[id]))));
}

void VariableStore::reset() {
    values_.clear();
    for (const auto& [id, def] : *defs_)
        values_.put(id, initialValue(def));
}

Json VariableStore::toJson() const {
    Json out = Json::object();
    for (const auto& [id, value] : values_)
        out[id] = toJsonValue(value);
    return out;
}

// Nothing is reset first: a variable the object lacks, or holds as null, keeps its current value,
// and a value that is not an object changes nothing.
void VariableStore::loadJson(const Json& object) {
    if (!object.is_object()) return;
    for (const auto& [id, value] : object.items()) {
        if (value.is_null()) continue;
        set(id, fromJsonValue(value));
    }
}

Value VariableStore::fromJsonValue(const Json& value) {
    if (value.is_null()) return Null{};
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) return value.get<std::string>();
    // Only numbers, lists and objects get this far; those that give no integer fall through to
    // their JSON text.
    if (std::optional<std::int64_t> n = jsonToInt64(value, false)) return *n;
    return value.dump();
}

Json VariableStore::toJsonValue(const Value& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return nullptr;
            } else {
                return v;
            }
        },
        value);
}

}  // namespace quillmoor
