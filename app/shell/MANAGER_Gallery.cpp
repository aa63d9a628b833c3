// Placeholder until the home gallery stage lands: reads nothing.
#include "app/shell/MANAGER.h"

namespace guida {

engine::Routine MANAGER::PreparaHomeGallery() { co_return; }

}
