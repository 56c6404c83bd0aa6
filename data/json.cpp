#include "data/json.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "data/text.h"

namespace quillmoor {
namespace {

// Finds where the nesting first goes deeper than the cap, or npos. It tracks
// strings the way the JSON grammar does, so a bracket inside a string never
// counts; for malformed text the parser reports its own fault anyway.
std::size_t firstTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return i;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

// Builds the document like nlohmann's own DOM parser, but finds repeated keys of
// large objects through a side index: the ordered object type searches linearly,
// which would make a hostile object of many keys quadratic to read.
class DomBuilder {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DomBuilder(Json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        frames_.push_back({place(Json::object()), nullptr});
        return withinDepth();
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        frames_.push_back({place(Json::array()), nullptr});
        return withinDepth();
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }

    bool key(string_t& k) {
        Frame& frame = frames_.back();
        auto& object = frame.value->get_ref<Json::object_t&>();
        auto& elements = static_cast<std::vector<Json::object_t::value_type>&>(object);
        constexpr std::size_t kIndexFrom = 16;
        if (!frame.index && elements.size() >= kIndexFrom) {
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < elements.size(); ++i)
                frame.index->emplace(elements[i].first, i);
        }
        if (frame.index) {
            auto found = frame.index->find(k);
            if (found != frame.index->end()) {
                slot_ = &elements[found->second].second;
                return true;
            }
            frame.index->emplace(k, elements.size());
        } else {
            for (auto& element : elements) {
                if (element.first == k) {
                    slot_ = &element.second;
                    return true;
                }
            }
        }
        elements.emplace_back(std::move(k), nullptr);
        slot_ = &elements.back().second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        failed_ = true;
        message_ = ex.what();
        byte_ = position;
        return false;
    }

    bool failed() const { return failed_; }
    bool tooDeep() const { return tooDeep_; }
    const std::string& message() const { return message_; }
    std::size_t byte() const { return byte_; }

  private:
    // Stops the parse as soon as the nesting passes the cap.
    bool withinDepth() {
        if (frames_.size() <= static_cast<std::size_t>(kMaxJsonDepth)) return true;
        tooDeep_ = true;
        return false;
    }

    struct Frame {
        Json* value;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    template <class V>
    bool put(V&& v) {
        place(Json(std::forward<V>(v)));
        return true;
    }

    // Stores a value at the current position and returns where it now lives.
    // Parents never grow while a child is open, so the pointer stays valid.
    Json* place(Json&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json* parent = frames_.back().value;
        if (parent->is_array()) {
            auto& array = parent->get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            return &array.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    Json& root_;
    std::vector<Frame> frames_;
    Json* slot_ = nullptr;
    bool failed_ = false;
    bool tooDeep_ = false;
    std::string message_;
    std::size_t byte_ = 0;
};

std::string describe(const std::string& what) {
    // nlohmann prefixes its messages with an internal tag such as
    // "[json.exception.parse_error.101] "; players need only the description.
    if (!what.empty() && what.front() == '[') {
        auto close = what.find("] ");
        if (close != std::string::npos) return what.substr(close + 2);
    }
    return what;
}

}  // namespace

JsonParseResult parseJson(std::string_view text) {
    JsonParseResult result;
    // Too deep a nesting anywhere in the text is the fault reported, even
    // after an earlier syntax error. Parsing stops at the cap, so the text is
    // scanned for the place only when the parse did not succeed.
    auto tooDeep = [&]() {
        std::size_t deep = firstTooDeep(text);
        if (deep == std::string_view::npos) return false;
        result.error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        result.offset = utf16Length(text.substr(0, deep));
        return true;
    };
    Json value;
    DomBuilder builder(value);
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        if (tooDeep()) return result;
        // The parser reports faults through the handler; anything thrown past
        // it is still only a bad document.
        result.error = describe(e.what());
        return result;
    }
    if (!ok || builder.failed() || builder.tooDeep()) {
        if (tooDeep()) return result;
        result.error = describe(builder.message());
        std::size_t at = builder.byte() > 0 ? builder.byte() - 1 : 0;
        result.offset = utf16Length(text.substr(0, std::min(at, text.size())));
        return result;
    }
    result.value = std::move(value);
    return result;
}

}  // namespace quillmoor
