/*
 * Finds the text for a term key, the module's overrides ahead of the built-in table, and fills in
 * its placeholders.
 */
#include "data/terms.h"

#include <unordered_map>

namespace quillmoor {

const TermDef* Terms::byKey(std::string_view key) {
    // Built once, on the first call. Its views and pointers stay valid because kBuiltinTerms lasts
    // for the whole program.
    static const std::unordered_map<std::string_view, const TermDef*> kIndex = [] {
        std::unordered_map<std::string_view, const TermDef*> index;
        for (const TermDef& row : kBuiltinTerms)
            index.emplace(row.key, &row);
        return index;
    }();
    auto found = kIndex.find(key);
    return found == kIndex.end() ? nullptr : found->second;
}

std::string Terms::call(std::string_view key, const std::vector<TermArg>& args) const {
    std::string text;
    if (const std::string* own = overrides_.find(std::string(key))) {
        text = *own;
    } else if (const TermDef* row = byKey(key)) {
        text = row->text;
    } else {
        text = key;
    }
    // The order of the arguments matters: a value "{class}" given for name is filled if class
    // comes later in args, and stays as written if class came earlier.
    for (const TermArg& arg : args) {
        const std::string token = "{" + arg.name + "}";
        // Continue after each inserted value: a value holding its own token
        // must not be filled again (nor loop forever).
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + arg.value.size())) {
            text.replace(at, token.size(), arg.value);
        }
    }
    return text;
}

}  // namespace quillmoor
