/*
 * Writes a JSON value as text in one recursive walk. jsonText starts it at depth 0 with an empty
 * string, and lists and objects append their parts to that same string, passing depth + 1 down.
 */
#include "data/json_text.h"

namespace quillmoor {

namespace {

void appendValueText(std::string& out, const Json& value, int depth) {
    // Tested before the type, so even a plain number past the limit becomes "...", while one
    // exactly at kMaxJsonDepth is still written.
    if (depth > kMaxJsonDepth) {
        out += "...";
        return;
    }
    switch (value.type()) {
        case Json::value_t::string:
            // No quotes or escapes are added, so the string "1" and the number 1 give the same
            // text.
            out += value.get_ref<const std::string&>();
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first) out += ", ";
                first = false;
                appendValueText(out, element, depth + 1);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += key;
                out += ": ";
                appendValueText(out, element, depth + 1);
            }
            out += '}';
            return;
        }
        default:
            // null, true, false, and numbers: integers in decimal, reals in the
            // shortest form that reads back exactly (2.5, 3.0, 1e+100).
            out += value.dump();
            return;
    }
}

}  // namespace

std::string jsonText(const Json& value) {
    std::string out;
    appendValueText(out, value, 0);
    return out;
}

}  // namespace quillmoor
