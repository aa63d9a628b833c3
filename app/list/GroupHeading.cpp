#include "app/list/GroupHeading.h"

#include "engine/ui/TextLabel.h"

namespace guida {

void GroupHeading::on_update()
{
    // The label skips an unchanged text, so an idle heading costs no redraw.
    if (word && txtIntestazione)
        txtIntestazione->set_text(app_text(*word));
}

}
