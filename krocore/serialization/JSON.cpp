// Member access and deep equality of JSON value trees.
#include "krocore/serialization/JSON.h"

#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

namespace krocore {
namespace serialization {

namespace {

// Gives the content in place, so that callers change the tree itself and not a copy. The type must
// match exactly; an empty value throws too.
template <class T>
T& Held(boost::any& value) {
    T* held = boost::any_cast<T>(&value);
    if (!held) boost::throw_exception(boost::bad_any_cast());
    return *held;
}

// Copies only the top level: a copied object or array still points to the same child values.
JSONValuePtr Share(const boost::any& value) {
    return boost::allocate_shared<boost::any>(utility::STLAllocator<boost::any>(), value);
}

bool Equal(const boost::any& a, const boost::any& b, size_t depth);

// A missing pointer equals nothing, not even another missing one.
bool EqualMembers(const JSONValuePtr& a, const JSONValuePtr& b, size_t depth) {
    return a && b && Equal(*a, *b, depth);
}

// `depth` bounds the recursion as parsing does, so a tree that holds itself
// ends in "unequal" instead of a stack overflow.
bool Equal(const boost::any& a, const boost::any& b, size_t depth) {
    // Equal types are what make the unchecked casts of `b` below valid.
    if (a.type() != b.type()) return false;
    if (const UTF8String* text = boost::any_cast<UTF8String>(&a)) return *text == *boost::any_cast<UTF8String>(&b);
    if (const JSONLiteral* literal = boost::any_cast<JSONLiteral>(&a))
        return *literal == *boost::any_cast<JSONLiteral>(&b);
    // Tested after strings and literals, so those still compare at the limit. The root has depth
    // 0, so containers at depths 0 to kMaxJSONDepth - 1 are compared, as many levels as the parser
    // accepts.
    if (depth >= kMaxJSONDepth) return false;
    if (const JSONObject* object = boost::any_cast<JSONObject>(&a)) {
        const JSONObject& other = *boost::any_cast<JSONObject>(&b);
        if (object->size() != other.size()) return false;
        // Walks both in step, which relies on equal objects listing their members in the same
        // order. The size check keeps `j` from running past its end.
        for (auto i = object->begin(), j = other.begin(); i != object->end(); ++i, ++j) {
            if (i->first != j->first || !EqualMembers(i->second, j->second, depth + 1)) return false;
        }
        return true;
    }
    if (const JSONArray* array = boost::any_cast<JSONArray>(&a)) {
        const JSONArray& other = *boost::any_cast<JSONArray>(&b);
        if (array->size() != other.size()) return false;
        for (size_t i = 0; i < array->size(); ++i) {
            if (!EqualMembers((*array)[i], other[i], depth + 1)) return false;
        }
        return true;
    }
    return false;  // not a JSON kind
}

}  // namespace

// A repeated key gets a new value node; whoever still holds the old node keeps it unchanged.
void AddToObject(boost::any& object, const char* key, const boost::any& value) {
    Held<JSONObject>(object).insert_or_assign(UTF8String(key), Share(value));
}

// Stores the pointer itself, so the tree sees later changes made through it, and a container can
// end up inside itself. A null pointer is accepted.
void AddToObject(boost::any& object, const UTF8String& key, const JSONValuePtr& value) {
    Held<JSONObject>(object).insert_or_assign(key, value);
}

void AppendToArray(boost::any& array, const boost::any& value) { Held<JSONArray>(array).push_back(Share(value)); }

// For {"a": null}, "a" is present when nullIsPresent is true and absent when it is false.
bool ObjectHasProperty(const JSONObject& object, const char* key, bool nullIsPresent) {
    const auto member = object.find(UTF8String(key));
    if (member == object.end()) return false;
    if (nullIsPresent) return true;
    if (!member->second) return false;  // a member without a value reads as null
    const JSONLiteral* literal = boost::any_cast<JSONLiteral>(member->second.get());
    return !(literal && literal->kind == JSONLiteral::Kind::Null);
}

// A null result means either no such member or one stored without a value; a JSON null comes back
// as a pointer to its literal.
JSONValuePtr GetVariantInObject(const JSONObject& object, const char* key) {
    const auto member = object.find(UTF8String(key));
    return member == object.end() ? JSONValuePtr() : member->second;
}

bool JSONEqual(const boost::any& a, const boost::any& b) { return Equal(a, b, 0); }

}  // namespace serialization
}  // namespace krocore
