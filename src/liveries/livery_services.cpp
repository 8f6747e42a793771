#include "liveries/livery_services.h"

namespace hvl {

std::string genericAirline = "ZZZ";

}  // namespace hvl
