// JSON text to a boost::any tree: RapidJSON's SAX reader checks the grammar and
// the UTF-8 of strings; the handler below builds the tree and adds the checks
// the reader leaves out (lone surrogate escapes, depth, trailing bytes).
#include "krocore/serialization/JSON.h"

#include <cstring>
#include <utility>

#include <boost/make_shared.hpp>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace krocore {
namespace serialization {

namespace {

template <class T>
JSONValuePtr MakeValue(T&& content) {
    return boost::allocate_shared<boost::any>(utility::STLAllocator<boost::any>(), std::forward<T>(content));
}

// An escaped lone surrogate comes out of the reader as the three-byte form of
// U+D800..U+DFFF (ED A0..BF xx). Raw input bytes of that form are refused by
// the encoding check already, and 0xED is never a continuation byte, so the
// pair ED, A0..BF can only be such an escape.
bool HoldsSurrogate(const char* text, size_t length) {
    const char* end = text + length;
    for (const char* p = text; p != end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<size_t>(end - p)));
        if (!p || p + 1 == end) return false;
        if (static_cast<unsigned char>(p[1]) >= 0xA0) return true;
    }
    return false;
}

class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    using SizeType = rapidjson::SizeType;

    TreeBuilder() { frames_.reserve(32); }

    bool Null() { return AddLiteral(JSONLiteral::Kind::Null, "null", 4); }
    bool Bool(bool b) {
        return b ? AddLiteral(JSONLiteral::Kind::True, "true", 4) : AddLiteral(JSONLiteral::Kind::False, "false", 5);
    }
    bool RawNumber(const char* text, SizeType length, bool) {
        return AddLiteral(JSONLiteral::Kind::Number, text, length);
    }
    bool String(const char* text, SizeType length, bool) {
        if (HoldsSurrogate(text, length)) return false;
        Add(MakeValue(UTF8String(text, length)));
        return true;
    }
    bool Key(const char* text, SizeType length, bool) {
        if (HoldsSurrogate(text, length)) return false;
        key_.assign(text, length);
        return true;
    }
    bool StartObject() {
        if (frames_.size() >= kMaxJSONDepth) return false;
        JSONValuePtr value = MakeValue(JSONObject());
        Frame frame{boost::any_cast<JSONObject>(value.get()), nullptr};
        Add(std::move(value));
        frames_.push_back(frame);
        return true;
    }
    bool StartArray() {
        if (frames_.size() >= kMaxJSONDepth) return false;
        JSONValuePtr value = MakeValue(JSONArray());
        Frame frame{nullptr, boost::any_cast<JSONArray>(value.get())};
        Add(std::move(value));
        frames_.push_back(frame);
        return true;
    }
    bool EndObject(SizeType) {
        frames_.pop_back();
        return true;
    }
    bool EndArray(SizeType) {
        frames_.pop_back();
        return true;
    }

    JSONValuePtr TakeRoot() { return std::move(root_); }

private:
    // The container being filled; exactly one of the two is set.
    struct Frame {
        JSONObject* object;
        JSONArray* array;
    };

    bool AddLiteral(JSONLiteral::Kind kind, const char* text, size_t length) {
        JSONLiteral literal;
        literal.kind = kind;
        literal.text.assign(text, length);
        Add(MakeValue(std::move(literal)));
        return true;
    }

    // A container goes into its parent before its own members arrive, so the
    // one pending key is always the key of the value being added.
    void Add(JSONValuePtr value) {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (JSONObject* object = frames_.back().object) {
            object->insert_or_assign(std::move(key_), std::move(value));  // a repeated key: the last one wins
        } else {
            frames_.back().array->push_back(std::move(value));
        }
    }

    std::vector<Frame> frames_;
    UTF8String key_;
    JSONValuePtr root_;
};

}  // namespace

JSONValuePtr JSONParse(const char* text, size_t length) {
    if (!text) return JSONValuePtr();
    // A plain MemoryStream, not an encoded input stream: that one would skip a
    // byte-order mark, which is not JSON.
    rapidjson::MemoryStream stream(text, length);
    rapidjson::Reader reader;
    TreeBuilder builder;
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<kFlags>(stream, builder).IsError()) return JSONValuePtr();
    // The reader takes a zero byte for the end of input; bytes after it count.
    if (stream.Tell() != length) return JSONValuePtr();
    return builder.TakeRoot();
}

JSONValuePtr JSONParse(const char* text) {
    if (!text) return JSONValuePtr();
    // Always the length-bounded path: the reader's own zero-terminated path
    // reads past the end of a truncated UTF-8 sequence.
    return JSONParse(text, std::strlen(text));
}

JSONValuePtr JSONParse(const unsigned char* text, size_t length) {
    return JSONParse(reinterpret_cast<const char*>(text), length);
}

JSONValuePtr JSONParse(const unsigned char* text) { return JSONParse(reinterpret_cast<const char*>(text)); }

}  // namespace serialization
}  // namespace krocore
