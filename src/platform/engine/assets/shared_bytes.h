#pragma once
// Bytes that the clients of one process hold alike (a swarm's thousands read
// the same resource files and decipher the same scripts), kept once.
#include <cstdint>
#include <memory>
#include <vector>

namespace bc::engine {

// `bytes`, or a live buffer of the same content that another holder has:
// equal contents share one buffer, which goes when its last holder does.
std::shared_ptr<const std::vector<uint8_t>> SharedBytes(std::vector<uint8_t> bytes);

}  // namespace bc::engine
