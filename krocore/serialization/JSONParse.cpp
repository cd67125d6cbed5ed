// JSON text to a boost::any tree: RapidJSON's SAX reader checks the grammar and
// the UTF-8 of strings; the handler below builds the tree and adds the checks
// the reader leaves out (lone high surrogate escapes, depth, trailing bytes).
#include "krocore/serialization/JSON.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include <boost/make_shared.hpp>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace serialization {

namespace {

template <class T>
JSONValuePtr MakeValue(T&& content) {
    return boost::allocate_shared<boost::any>(utility::STLAllocator<boost::any>(), std::forward<T>(content));
}

// Four hex digits at `p` (at least four bytes there); -1 when they are not.
int Hex4(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// The reader refuses an escaped high surrogate that no low one follows, while
// JSON allows any \uXXXX escape (a lone low one it already lets through, as
// the bytes ED B0..BF xx). This rewrites each lone high escape into those same
// three-byte form (ED A0..AF xx), for a second parse without the reader's
// encoding check; the caller checks the original bytes' UTF-8 instead. Only
// escapes are touched: every backslash of JSON text is inside a string.
UTF8String WithLoneHighSurrogatesAsBytes(const char* text, size_t length) {
    UTF8String out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= length) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (text[i + 1] != 'u' || i + 6 > length) {
            out.append(text + i, 2);  // a two-character escape, kept
            i += 2;
            continue;
        }
        const int unit = Hex4(text + i + 2);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool paired = high && i + 12 <= length && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                            Hex4(text + i + 8) >= 0xDC00 && Hex4(text + i + 8) <= 0xDFFF;
        if (high && !paired) {
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
            i += 6;
        } else {
            const size_t kept = paired ? 12 : 6;
            out.append(text + i, kept);
            i += kept;
        }
    }
    return out;
}

// Every byte sequence of `text` is well-formed UTF-8 (no surrogates, nothing
// above U+10FFFF).
bool IsUTF8(const char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        char32_t codePoint = 0;
        const size_t used = utility::DecodeUTF8(text + i, length - i, codePoint);
        if (used == 0) return false;
        i += used;
    }
    return true;
}

class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    using SizeType = rapidjson::SizeType;

    explicit TreeBuilder(size_t maxValues) : valuesLeft_(maxValues) { frames_.reserve(32); }

    bool Exceeded() const { return exceeded_; }

    bool Null() { return AddLiteral(JSONLiteral::Kind::Null, "null", 4); }
    bool Bool(bool b) {
        return b ? AddLiteral(JSONLiteral::Kind::True, "true", 4) : AddLiteral(JSONLiteral::Kind::False, "false", 5);
    }
    bool RawNumber(const char* text, SizeType length, bool) {
        return AddLiteral(JSONLiteral::Kind::Number, text, length);
    }
    // An escaped lone surrogate arrives as its three-byte form (ED A0..BF xx)
    // and is kept so, to be printed back as the same escape.
    bool String(const char* text, SizeType length, bool) {
        if (!Count()) return false;
        Add(MakeValue(UTF8String(text, length)));
        return true;
    }
    bool Key(const char* text, SizeType length, bool) {
        key_.assign(text, length);
        return true;
    }
    bool StartObject() {
        if (frames_.size() >= kMaxJSONDepth || !Count()) return false;
        JSONValuePtr value = MakeValue(JSONObject());
        Frame frame{boost::any_cast<JSONObject>(value.get()), nullptr};
        Add(std::move(value));
        frames_.push_back(frame);
        return true;
    }
    bool StartArray() {
        if (frames_.size() >= kMaxJSONDepth || !Count()) return false;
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

    // One value more; false once there are more than allowed.
    bool Count() {
        if (valuesLeft_ == 0) {
            exceeded_ = true;
            return false;
        }
        --valuesLeft_;
        return true;
    }

    bool AddLiteral(JSONLiteral::Kind kind, const char* text, size_t length) {
        if (!Count()) return false;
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
    size_t valuesLeft_;
    bool exceeded_ = false;
};

}  // namespace

namespace {

template <unsigned kFlags>
JSONValuePtr ParseWith(const char* text, size_t length, size_t maxValues, bool& exceeded,
                       rapidjson::ParseErrorCode* error) {
    // A plain MemoryStream, not an encoded input stream: that one would skip a
    // byte-order mark, which is not JSON.
    rapidjson::MemoryStream stream(text, length);
    rapidjson::Reader reader;
    TreeBuilder builder(maxValues);
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    exceeded = builder.Exceeded();
    if (error) *error = result.Code();
    if (result.IsError()) return JSONValuePtr();
    // The reader takes a zero byte for the end of input; bytes after it count.
    if (stream.Tell() != length) return JSONValuePtr();
    return builder.TakeRoot();
}

constexpr unsigned kReaderFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

}  // namespace

JSONValuePtr JSONParseBounded(const char* text, size_t length, size_t maxValues, bool& exceeded) {
    exceeded = false;
    if (!text) return JSONValuePtr();
    rapidjson::ParseErrorCode error = rapidjson::kParseErrorNone;
    JSONValuePtr root =
        ParseWith<kReaderFlags | rapidjson::kParseValidateEncodingFlag>(text, length, maxValues, exceeded, &error);
    if (root || exceeded || error != rapidjson::kParseErrorStringUnicodeSurrogateInvalid) return root;
    if (!IsUTF8(text, length)) return JSONValuePtr();
    const UTF8String rewritten = WithLoneHighSurrogatesAsBytes(text, length);
    return ParseWith<kReaderFlags>(rewritten.data(), rewritten.size(), maxValues, exceeded, nullptr);
}

JSONValuePtr JSONParse(const char* text, size_t length) {
    bool exceeded = false;
    return JSONParseBounded(text, length, SIZE_MAX, exceeded);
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
