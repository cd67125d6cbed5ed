// Decoding a record from its blob as the store keeps it: the blob's bytes with
// a zero byte after them. One unit for the recovery tool and the support
// commands, which tell the failures apart by kind.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include <boost/any.hpp>

#include "krocore/serialization/Serializer.h"

namespace Oxalin {
namespace dto {

enum class DecodeFailure {
    kNotJSON,     // the text is not JSON
    kWrongShape,  // JSON, but not the record's shape
    kOther,       // anything else the decoder threw (out of memory, ...)
};

// Decodes `size` bytes at `content`, followed in memory by a zero byte, into
// `out`. False with `failure` and the decoder's text in `what`, `out` unchanged.
template <class T>
bool DecodeStoredBlob(const void* content, size_t size, T& out, DecodeFailure& failure, std::string& what) {
    try {
        // The zero byte after the content is counted: the decoder takes it as
        // the end of the text.
        out = krocore::serialization::Serializer<T>::FromUTF8String(static_cast<const unsigned char*>(content),
                                                                     size + 1);
        return true;
    } catch (const krocore::serialization::NotJSONError& e) {
        failure = DecodeFailure::kNotJSON;
        what = e.what();
    } catch (const boost::bad_any_cast& e) {
        failure = DecodeFailure::kWrongShape;
        what = e.what();
    } catch (const std::exception& e) {
        failure = DecodeFailure::kOther;
        what = e.what();
    }
    return false;
}

}  // namespace dto
}  // namespace Oxalin
