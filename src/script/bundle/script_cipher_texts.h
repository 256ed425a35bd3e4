#pragma once
#include <string>

namespace bc::script {

// The two texts the script bundle is enciphered with. They are deployment
// settings (scene.json "deployment") so a build can change them; these are the
// defaults every shipped bundle so far was packed with. The packer and the
// script host both take them from here.
struct ScriptCipherTexts {
  std::string password = "vorlin";
  std::string iv = "quenmarty";
};

}  // namespace bc::script
