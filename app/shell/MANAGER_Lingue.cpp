// Placeholder until the languages stage lands: reads nothing.
#include "app/shell/MANAGER.h"

namespace guida {

engine::Routine MANAGER::PreparaLingue() { co_return; }
engine::Routine MANAGER::PreparaHomeInterfaceText() { co_return; }

}
