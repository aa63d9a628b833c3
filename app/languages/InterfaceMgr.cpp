/*
 * Empties the list at creation, dropping texts put there earlier.
 */
#include "app/languages/InterfaceMgr.h"

namespace guida {

void InterfaceMgr::on_create() { list_of_interface_texts.clear(); }

}
