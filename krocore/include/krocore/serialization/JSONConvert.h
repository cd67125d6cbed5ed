// Converter templates between records and JSON values. Each record type
// provides its own specialisations next to its definition.
#pragma once

#include <boost/any.hpp>

namespace krocore {
namespace serialization {

template <class T>
struct JSONConvert;  // static T FromJSON(const boost::any&); static boost::any ToJSON(const T&);

template <class T>
struct JSONConvertStdVector;  // static void FromJSON(const boost::any&, std::vector<T, ...>& out);

template <class T>
struct JSONConvertStdContainer;  // static boost::any ToJSON(const std::vector<T, ...>&);

}  // namespace serialization
}  // namespace krocore
