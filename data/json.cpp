#include "data/json.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "data/text.h"

namespace quillmoor {
namespace {

// Follows a text one character at a time and tells which characters lie
// inside a string, from after its opening quote to its closing quote, the way
// the JSON grammar reads them (a backslash escapes the character after it).
class StringTracker {
  public:
    // Whether c lies inside a string; an opening quote does not, so the
    // caller sees every string begin.
    bool inside(char c) {
        if (!inString_) {
            inString_ = c == '"';
            return false;
        }
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"') {
            inString_ = false;
        }
        return true;
    }

  private:
    bool inString_ = false;
    bool escaped_ = false;
};

// Finds where the nesting first goes deeper than the cap, or npos. It tracks
// strings the way the JSON grammar does, so a bracket inside a string never
// counts; for malformed text the parser reports its own fault anyway.
std::size_t firstTooDeep(std::string_view text) {
    int depth = 0;
    StringTracker strings;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (strings.inside(c)) continue;
        switch (c) {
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

// How many elements the large lists and objects of a text hold, by the order in
// which they open: the parser does not say, and a list grown one element at a
// time moves every element it holds at each doubling and may briefly take half
// as much memory again. A text of millions of elements is read far faster, and
// in no more memory than it keeps, when each container takes its size at once.
// Counts are taken by commas outside strings, so for malformed text they may be
// wrong; they are only ever room reserved, and the parse still decides.
class ContainerSizes {
  public:
    explicit ContainerSizes(std::string_view text) {
        struct Open {
            std::size_t ordinal;
            std::size_t commas = 0;
            bool any = false;
        };
        std::vector<Open> open;
        std::size_t ordinal = 0;
        StringTracker strings;
        for (char c : text) {
            if (strings.inside(c)) continue;
            switch (c) {
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                    break;
                case '[':
                case '{':
                    if (!open.empty()) open.back().any = true;
                    // Deeper text fails to parse; its sizes are never asked for.
                    if (open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return;
                    open.push_back({ordinal++});
                    break;
                case ']':
                case '}':
                    if (open.empty()) return;
                    if (open.back().any && open.back().commas + 1 >= kLarge)
                        sizes_.emplace(open.back().ordinal, open.back().commas + 1);
                    open.pop_back();
                    break;
                case ',':
                    if (!open.empty()) ++open.back().commas;
                    break;
                default:  // a string's opening quote among them
                    if (!open.empty()) open.back().any = true;
                    break;
            }
        }
    }

    // The size of the container that opens as the ordinal-th of the text
    // (from 0), or 0 when it is small or unknown.
    std::size_t of(std::size_t ordinal) const {
        auto found = sizes_.find(ordinal);
        return found == sizes_.end() ? 0 : found->second;
    }

  private:
    // Smaller containers grow as usual; they cost little either way.
    static constexpr std::size_t kLarge = 64;
    std::unordered_map<std::size_t, std::size_t> sizes_;
};

// Builds the document like nlohmann's own DOM parser, but finds repeated keys of
// large objects through a side index: the ordered object type searches linearly,
// which would make a hostile object of many keys quadratic to read. Large
// containers take their room at once (ContainerSizes).
class DomBuilder {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    DomBuilder(Json& root, const ContainerSizes& sizes) : root_(root), sizes_(sizes) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        Json* object = place(Json::object());
        if (std::size_t size = sizes_.of(opened_++))
            object->get_ref<Json::object_t&>().reserve(size);
        frames_.push_back({object, nullptr});
        return withinDepth();
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Json* array = place(Json::array());
        if (std::size_t size = sizes_.of(opened_++)) array->get_ref<Json::array_t&>().reserve(size);
        frames_.push_back({array, nullptr});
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
        // A full object grows here: its elements hold a constant key, which
        // the vector's own growth cannot move, so it would copy every value
        // held, whole subtrees, at each doubling. Here the keys are copied
        // and the values moved. It grows from one as the vector would: most
        // objects of a large document are small, and room for four in each
        // would cost a file of one-key objects three times their memory.
        if (elements.size() == elements.capacity()) {
            std::vector<Json::object_t::value_type> grown;
            grown.reserve(std::max<std::size_t>(1, elements.size() * 2));
            for (auto& element : elements)
                grown.emplace_back(element.first, std::move(element.second));
            elements.swap(grown);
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
    const ContainerSizes& sizes_;
    std::size_t opened_ = 0;  // containers started so far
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

namespace {

JsonParseResult parseWithin(std::string_view text) {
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
    ContainerSizes sizes(text);
    DomBuilder builder(value, sizes);
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const std::bad_alloc&) {
        freeJson(value);
        throw;
    } catch (const std::exception& e) {
        freeJson(value);
        if (tooDeep()) return result;
        // The parser reports faults through the handler; anything thrown past
        // it is still only a bad document.
        result.error = describe(e.what());
        return result;
    }
    if (!ok || builder.failed() || builder.tooDeep()) {
        freeJson(value);
        if (tooDeep()) return result;
        result.error = describe(builder.message());
        std::size_t at = builder.byte() > 0 ? builder.byte() - 1 : 0;
        result.offset = utf16Length(text.substr(0, std::min(at, text.size())));
        return result;
    }
    result.value = std::move(value);
    return result;
}

}  // namespace

void freeJson(Json& value) {
    // Each container listed is the last element of the one listed below it,
    // so taking elements off the back never moves a container still listed.
    // The list takes no memory: deeper than any parsed document may be, the
    // rest is left to the destructor.
    std::array<Json*, kMaxJsonDepth + 1> open;
    std::size_t depth = 0;
    auto isFull = [](const Json& v) { return (v.is_array() || v.is_object()) && !v.empty(); };
    if (isFull(value)) open[depth++] = &value;
    while (depth > 0) {
        Json& top = *open[depth - 1];
        if (top.empty()) {
            --depth;
            continue;
        }
        Json& last = top.is_array() ? top.get_ref<Json::array_t&>().back()
                                    : top.get_ref<Json::object_t&>().back().second;
        if (isFull(last) && depth < open.size()) {
            open[depth++] = &last;
        } else if (top.is_array()) {
            top.get_ref<Json::array_t&>().pop_back();
        } else {
            top.get_ref<Json::object_t&>().pop_back();
        }
    }
    value = nullptr;
}

std::shared_ptr<const Json> shareJson(Json&& value) {
    return std::shared_ptr<const Json>(new Json(std::move(value)), [](const Json* document) {
        // Nothing else holds the document any more.
        freeJson(const_cast<Json&>(*document));
        delete document;
    });
}

JsonParseResult parseJson(std::string_view text) {
    try {
        return parseWithin(text);
    } catch (const std::bad_alloc&) {
        // Whatever was built is gone by now.
        JsonParseResult result;
        result.error = "not enough memory";
        result.outOfMemory = true;
        return result;
    }
}

}  // namespace quillmoor
