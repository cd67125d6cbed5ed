// JSON values as boost::any trees, with parsing, printing and member access.
// A value holds a JSONObject, a JSONArray, a UTF8String (a JSON string) or a
// JSONLiteral (a number, true, false or null, kept as its exact source text so
// that it prints back byte for byte).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include "krocore/utility/SmallBlockAllocator.h"
#include "krocore/utility/UTFString.h"

namespace krocore {
namespace serialization {

using JSONValuePtr = boost::shared_ptr<boost::any>;
using JSONObject = std::map<UTF8String, JSONValuePtr, std::less<UTF8String>,
                            utility::STLAllocator<std::pair<const UTF8String, JSONValuePtr>>>;
using JSONArray = std::vector<JSONValuePtr, utility::STLAllocator<JSONValuePtr>>;

struct JSONLiteral {
    enum class Kind { Number, True, False, Null };
    Kind kind = Kind::Null;
    UTF8String text;  // the exact text read: "1.0", "-0", "true", "null" ...
    bool operator==(const JSONLiteral& other) const { return kind == other.kind && text == other.text; }
};

// Deeper nesting than this is not accepted as JSON.
constexpr size_t kMaxJSONDepth = 1024;

// Parses one JSON text. Empty result for anything that is not exactly one JSON
// value (surrounding whitespace allowed): bad syntax, invalid UTF-8, lone
// surrogate escapes, trailing bytes, nesting deeper than kMaxJSONDepth, a
// byte-order mark, a number beyond the range of a double. When an object
// repeats a key, the last member of that key wins. Strings keep every byte,
// an escaped \u0000 included.
JSONValuePtr JSONParse(const unsigned char* text);                 // up to the terminating zero
JSONValuePtr JSONParse(const unsigned char* text, size_t length);  // exactly `length` bytes
JSONValuePtr JSONParse(const char* text);
JSONValuePtr JSONParse(const char* text, size_t length);

// As JSONParse of exactly `length` bytes, but giving up, with an empty result
// and `exceeded` set, as soon as the text holds more than `maxValues` values
// (each string, number, literal, array and object counts one): each costs
// the tree far more memory than its text, so this bounds what a text can cost.
JSONValuePtr JSONParseBounded(const char* text, size_t length, size_t maxValues, bool& exceeded);

// Prints a value. `pretty` false gives compact JSON: no whitespace, object
// members in key order, strings escaped as RFC 8259 asks (their bytes are
// otherwise written as held, unchecked). `pretty` true indents. Throws
// boost::bad_any_cast for a value of a kind that is not JSON (also an empty
// any, an empty member pointer, a number literal whose text is no JSON number,
// or nesting deeper than kMaxJSONDepth).
UTF8String GetJSONUTF8String(const boost::any& value, bool pretty);

// Adds a member to the object held by `object` (boost::bad_any_cast when it
// holds no JSONObject). An existing member of that key is replaced.
void AddToObject(boost::any& object, const char* key, const boost::any& value);
void AddToObject(boost::any& object, const UTF8String& key, const JSONValuePtr& value);
// Appends to the array held by `array` (boost::bad_any_cast when it holds no JSONArray).
void AppendToArray(boost::any& array, const boost::any& value);
// True when the object has the key. `nullIsPresent` false counts a member
// whose value is null (or an empty member pointer) as absent.
bool ObjectHasProperty(const JSONObject& object, const char* key, bool nullIsPresent);
// The member's value, or empty when the key is absent.
JSONValuePtr GetVariantInObject(const JSONObject& object, const char* key);

// Deep, kind-exact equality of two values (literals compare by their text).
// A value of a kind that is not JSON, or an empty member pointer, equals nothing.
bool JSONEqual(const boost::any& a, const boost::any& b);

}  // namespace serialization
}  // namespace krocore
