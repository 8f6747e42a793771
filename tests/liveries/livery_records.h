/*
 * Builds one LiveryData from short arguments, so a test can write a whole scan as a list of calls
 * and leave out registration, cargo flag and priority where they do not matter.
 */
#pragma once
// Livery records as the liveries tests write them.
#include <cstdint>
#include <string>
#include <utility>

#include "liveries/livery_data.h"

namespace livery_testing {

inline hvl::LiveryData livery(std::string airl, std::string type, std::string title, std::string atcid = "",
                              bool cargo = false, std::int32_t priority = 0) {
  hvl::LiveryData record;
  record.airl = std::move(airl);
  record.type = std::move(type);
  record.title = std::move(title);
  record.atcid = std::move(atcid);
  record.priority = priority;
  record.cargo = cargo;
  return record;
}

}  // namespace livery_testing
