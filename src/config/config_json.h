// The configuration model as the JSON the web application shows and edits: a
// list of parameters, each split into numbered sub-values by a shape chosen from
// its key (telephone numbers, pairs, quoted texts, dotted values). Built by
// joining fixed pieces; the bytes are what the web application parses.
//
// Called on the server thread. Each report takes data_lock for its whole build.
#pragma once

#include <string>
#include <string_view>

#include "config/config_model.h"

namespace korvan {

// {"result":{"config":[ ...]}} with every entry whose key contains `filter`
// (all entries for an empty filter), in sort-key order.
std::string config_state_json(const ConfigModel& model, std::string_view filter);

// {"result":[ ...]} with the entries the device changed since the last call;
// empties update_cfg and sets `update` to "false" in the same hold of the lock.
std::string config_changes_json(ConfigModel& model, std::string& update);

// One entry object; `value` is Windows-1251 (sent as UTF-8, cut at a NUL).
std::string entry_json(std::string_view key, std::string_view value);

}  // namespace korvan
