// A boost::any tree to JSON text through RapidJSON's writers. Literals go out
// as their stored text; strings go out byte for byte with the escapes JSON
// requires, unchecked, since a tree may hold any bytes.
#include "krocore/serialization/JSON.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include <boost/throw_exception.hpp>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

namespace krocore {
namespace serialization {

namespace {

// Output stream for the writers, appending to a UTF8String.
class StringOutput {
public:
    using Ch = char;
    explicit StringOutput(UTF8String& text) : text_(text) {}
    void Put(char c) { text_.push_back(c); }
    void Flush() {}

private:
    UTF8String& text_;
};

[[noreturn]] void NotJSON() { boost::throw_exception(boost::bad_any_cast()); }

rapidjson::SizeType CheckedSize(size_t size) {
    if (size > std::numeric_limits<rapidjson::SizeType>::max())
        boost::throw_exception(std::length_error("JSON string too long to print"));
    return static_cast<rapidjson::SizeType>(size);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the three-byte form of a surrogate (ED A0..BF xx), which only an
// escaped lone surrogate in parsed text makes, starts in `text`; npos if none.
size_t FirstSurrogate(const UTF8String& text) {
    for (size_t at = text.find('\xED'); at != UTF8String::npos; at = text.find('\xED', at + 1)) {
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0 &&
            static_cast<unsigned char>(text[at + 1]) <= 0xBF)
            return at;
    }
    return UTF8String::npos;
}

// The JSON string text of `text`, quotes included, with each surrogate
// written back as the escape it was read from and the escapes JSON requires.
UTF8String QuotedWithSurrogateEscapes(const UTF8String& text) {
    static const char kHex[] = "0123456789ABCDEF";
    UTF8String out("\"");
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool surrogate = c == 0xED && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
                               static_cast<unsigned char>(text[i + 1]) <= 0xBF;
        unsigned unit = 0;
        if (surrogate) {
            unit = 0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            i += 2;
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            continue;
        } else if (c >= 0x20) {
            out.push_back(static_cast<char>(c));
            continue;
        } else if (const char* shortForm = std::strchr("\bb\tt\nn\ff\rr", c); c != 0 && shortForm) {
            out.push_back('\\');  // the short escapes, as the writer puts them
            out.push_back(shortForm[1]);
            continue;
        } else {
            unit = c;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    }
    out.push_back('"');
    return out;
}

// A string or member name: through the writer, or, when it holds a lone
// surrogate, as text made here (the writer would put out its bytes raw).
template <class Writer>
void WriteString(Writer& writer, const UTF8String& text, bool key) {
    if (FirstSurrogate(text) == UTF8String::npos) {
        if (key) {
            writer.Key(text.data(), CheckedSize(text.size()));
        } else {
            writer.String(text.data(), CheckedSize(text.size()));
        }
        return;
    }
    const UTF8String quoted = QuotedWithSurrogateEscapes(text);
    writer.RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
}

// The number grammar of JSON: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
// A literal built by hand must not turn the output into something else.
bool IsJSONNumber(const UTF8String& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto digits = [&]() {
        const char* start = p;
        while (p != end && IsDigit(*p)) ++p;
        return p != start;
    };
    if (p != end && *p == '-') ++p;
    if (p != end && *p == '0') {
        ++p;
    } else if (!digits()) {
        return false;
    }
    if (p != end && *p == '.') {
        ++p;
        if (!digits()) return false;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return false;
    }
    return p == end;
}

template <class Writer>
void WriteValue(Writer& writer, const boost::any& value, size_t depth);

template <class Writer>
void WriteMember(Writer& writer, const JSONValuePtr& value, size_t depth) {
    if (!value) NotJSON();
    WriteValue(writer, *value, depth);
}

// `depth` counts the containers around `value`; a tree deeper than a parse
// accepts (or one that holds itself) is refused rather than overflowing the stack.
template <class Writer>
void WriteValue(Writer& writer, const boost::any& value, size_t depth) {
    if (const UTF8String* text = boost::any_cast<UTF8String>(&value)) {
        WriteString(writer, *text, false);
    } else if (const JSONLiteral* literal = boost::any_cast<JSONLiteral>(&value)) {
        switch (literal->kind) {
            case JSONLiteral::Kind::Null: writer.Null(); break;
            case JSONLiteral::Kind::True: writer.Bool(true); break;
            case JSONLiteral::Kind::False: writer.Bool(false); break;
            case JSONLiteral::Kind::Number:
                if (!IsJSONNumber(literal->text)) NotJSON();
                writer.RawValue(literal->text.data(), literal->text.size(), rapidjson::kNumberType);
                break;
        }
    } else if (const JSONObject* object = boost::any_cast<JSONObject>(&value)) {
        if (depth >= kMaxJSONDepth) NotJSON();
        writer.StartObject();
        for (const auto& member : *object) {
            WriteString(writer, member.first, true);
            WriteMember(writer, member.second, depth + 1);
        }
        writer.EndObject();
    } else if (const JSONArray* array = boost::any_cast<JSONArray>(&value)) {
        if (depth >= kMaxJSONDepth) NotJSON();
        writer.StartArray();
        for (const JSONValuePtr& element : *array) WriteMember(writer, element, depth + 1);
        writer.EndArray();
    } else {
        NotJSON();
    }
}

template <class Writer>
UTF8String Print(const boost::any& value) {
    UTF8String text;
    StringOutput output(text);
    Writer writer(output);
    WriteValue(writer, value, 0);
    return text;
}

}  // namespace

UTF8String GetJSONUTF8String(const boost::any& value, bool pretty) {
    using Compact = rapidjson::Writer<StringOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                                      rapidjson::kWriteNoFlags>;
    using Pretty = rapidjson::PrettyWriter<StringOutput, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                           rapidjson::CrtAllocator, rapidjson::kWriteNoFlags>;
    return pretty ? Print<Pretty>(value) : Print<Compact>(value);
}

}  // namespace serialization
}  // namespace krocore
