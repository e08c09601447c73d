// The toolkit's runtime folder. Qt keeps per-user sockets and locks in the
// folder that XDG_RUNTIME_DIR names; when the variable is unset it warns at
// every start and falls back to a fixed name in the shared temp folder. The
// bridge gives it a private folder instead, before the toolkit starts.
#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace nuvik::window {

// The native folder to set as XDG_RUNTIME_DIR; "" when the variable is set
// already (the toolkit checks that folder itself). First choice: "runtime"
// in the user's state folder ($XDG_STATE_HOME/nuvik, by default
// ~/.local/state/nuvik), made 0700 where missing, and used only when it is
// a real folder (no link), owned by the user, with mode 0700. Otherwise a
// new folder made with mkdtemp in the temp folder, held by `madeFolder`
// (removed when it goes). "" when neither can be had: the toolkit then
// warns as it always did.
std::string ChooseRuntimeFolder(std::unique_ptr<QTemporaryDir>& madeFolder);

}  // namespace nuvik::window
