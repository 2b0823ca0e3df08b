#pragma once
// A value read from a property list, written as XML and read again, must come back the same: otherwise a
// setting or a package file would change, or become unreadable, at its next save.
#include <chrono>
#include <cmath>

#include "Platform/PropertyList.h"
#include "Platform/PropertyListCodecs.h"

// Value's own == except that NaN equals NaN and a date counts in whole seconds, as the XML form keeps it.
inline bool SameValue(const Platform::Value& a, const Platform::Value& b) {
  if (a.type() != b.type()) return false;
  if (a.isReal()) return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
  if (a.isDate()) {
    using std::chrono::floor;
    using std::chrono::seconds;
    return floor<seconds>(a.toDate()) == floor<seconds>(b.toDate());
  }
  if (a.isArray()) {
    const Platform::Array& x = *a.asArray();
    const Platform::Array& y = *b.asArray();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!SameValue(x[i], y[i])) return false;
    }
    return true;
  }
  if (a.isDictionary()) {
    const Platform::Dictionary& x = *a.asDictionary();
    const Platform::Dictionary& y = *b.asDictionary();
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (i->first != j->first || !SameValue(i->second, j->second)) return false;
    }
    return true;
  }
  return a == b;
}

// The writer may refuse a value (text XML cannot carry); what it writes must read back.
inline void CheckRoundTrip(const Platform::Value& value) {
  const auto xml = Platform::propertyListXML(value);
  if (!xml) return;
  const auto again = Platform::PropertyListCodecs::parseXML(*xml, nullptr);
  if (!again || !SameValue(*again, value)) __builtin_trap();
}
