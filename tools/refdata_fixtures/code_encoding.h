#pragma once
// The inverse of the program's code decoders, for building coded reference files. The program
// itself never encodes.
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace hvl::fixtures {

// Thrown when a plain code holds a character the coded form cannot carry.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stored characters are printable ASCII that needs no escaping in an XML attribute and is not
// the list separator ',' or the registration filler '+'.
bool isSafeStoredChar(char c);

std::string encodeType(const std::string& plain);
// Six characters; the three that the decoder does not read are drawn from random.
std::string encodeAirline(const std::string& plain, std::mt19937& random);
// '+' stays '+'.
std::string encodeRegcode(const std::string& plain);

}  // namespace hvl::fixtures
