#pragma once

namespace hvl {

// Reads the reference database, once per process.
void gf_readDbase();

}  // namespace hvl
