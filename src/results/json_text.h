#pragma once
// A JSON document with every string and key as written names are
// (text/written_text.h), so that a name of the data in any encoding dumps
// as valid UTF-8 instead of throwing.
#include <string>

#include "text/written_text.h"

namespace migrastat::results {

template <typename Json>
Json withWrittenText(const Json& j) {
  if (j.is_string()) return Json(text::writtenText(j.template get_ref<const std::string&>()));
  if (j.is_array()) {
    Json out = Json::array();
    for (const Json& e : j) out.push_back(withWrittenText(e));
    return out;
  }
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) out[text::writtenText(it.key())] = withWrittenText(*it);
    return out;
  }
  return j;
}

}  // namespace migrastat::results
