// A boost::any tree to JSON text through RapidJSON's writers. Literals go out
// as their stored text; strings go out byte for byte with the escapes JSON
// requires, unchecked, since a tree may hold any bytes.
#include "krocore/serialization/JSON.h"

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
        writer.String(text->data(), CheckedSize(text->size()));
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
            writer.Key(member.first.data(), CheckedSize(member.first.size()));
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
